// The wire road (see wire_road.h).
#include "runner/wire_road.h"

#include "engine/vrex.h"
#include "runner/values.h"

namespace sql_runner {

// Autocommit has its own message and takes effect in the running session. Other names, and
// "autocommit" with a value other than on or off, go into the server's settings and, once started,
// force a reconnect.
bool WireRoad::set(const std::string& name, const std::string& value, bool started, std::string* error) {
    if (name == "autocommit" && (value == "on" || value == "off")) {
        autocommit_ = value == "on"; // a later session starts with it too
        if (!started)
            return true;
        // The comma expression stores the message and yields false, so a refusal is reported and
        // returned in one step; execute() uses the same form.
        return session_.set_autocommit(value == "on") == wire::RC_SUCCESS ||
               (*error = "SetAutocommit: " + diagnostic(wire::RC_ERROR, 0), false);
    }
    // Between statements a setting takes a new session, which the server starts with it.
    return server_.setting(name, value, error) && (!started || connect(error));
}

// The parity of the file number makes neighbouring files differ: 3 passes true, 4 passes false.
bool WireRoad::open(const RoadSetup& setup, std::string* error) {
    return server_.start(setup, setup.file_number % 2 == 1, error) && connect(error);
}

// Runs in a fixed order: end the old session, open the new one, check its kind, log in, then
// repeat the autocommit choice. It serves the first open and each change of setting after it.
bool WireRoad::connect(std::string* error) {
    if (session_.socket() >= 0)
        session_.disconnect();
    wire::HandshakeItems items;
    items.user_name = items.process_name = "sql_runner";
    items.quote = server_.quote();
    if (!session_.open("127.0.0.1:" + std::to_string(server_.port()), items)) {
        *error = "open: " + session_.error();
        return false;
    }
    // Without this check a file meant for one kind of session could pass over the other and nobody
    // would notice.
    if (session_.secure() != server_.secure()) {
        *error =
            std::string("the session is ") + (session_.secure() ? "secure" : "plain") + ", not as configured";
        return false;
    }
    if (session_.connect(kCaseDsn, kCaseUser, kCasePassword) != wire::RC_SUCCESS) {
        *error = "connect: " + diagnostic(wire::RC_ERROR, 0);
        return false;
    }
    // A new session knows nothing of an earlier "set autocommit", so it is sent again; -1 means
    // none was made and sends nothing.
    if (autocommit_ >= 0 && session_.set_autocommit(autocommit_ == 1) != wire::RC_SUCCESS) {
        *error = "SetAutocommit: " + diagnostic(wire::RC_ERROR, 0);
        return false;
    }
    return true;
}

// Builds the same "[state] text" form as diagnostic(), so an expected refusal can be compared with
// a received one. Without a SQLSTATE the text tells the case's writer what to add.
std::string WireRoad::refusal(int status, const std::string& sqlstate, const std::string& info) const {
    if (sqlstate.empty())
        return "(the record states no SQLSTATE: write the status as " + vrex_test::sql_status_name(status) +
               "/SQLSTATE)";
    return "[" + sqlstate + "] " + server_error_text(status, sqlstate, info);
}

// Only RC_ERROR asks the server for a stored diagnostic. Other codes are reported by number, with
// the session's own error text added for -2.
std::string WireRoad::diagnostic(int rc, uint32_t statement) {
    if (rc != wire::RC_ERROR)
        return "return code " + std::to_string(rc) + (rc == -2 ? ": " + session_.error() : "");
    wire::Diagnostic d;
    if (session_.error(statement, &d) != wire::RC_SUCCESS)
        return "(no diagnostic)";
    return "[" + d.state + "] " + d.text;
}

bool WireRoad::prepare(const vrex_test::SqlRecord& r, std::string* failure) {
    columns_.clear();
    rows_.clear();
    // For a COMMIT or ROLLBACK no statement is allocated; transact_ steers the later calls away
    // from statement_. The columns cleared above leave such a record with no result types.
    transact_ = transaction_end(r.text);
    if (transact_ >= 0)
        return true;
    int rc = session_.alloc_stmt(&statement_);
    int parameters = 0;
    if (rc == wire::RC_SUCCESS)
        rc = session_.prepare(statement_, r.text, &columns_, &parameters);
    if (rc == wire::RC_SUCCESS)
        return true;
    *failure = diagnostic(rc, statement_);
    // Must follow diagnostic(), which still needs the statement to ask about. If the allocation
    // failed and left statement_ at 0, drop() sends nothing.
    drop();
    return false;
}

std::string WireRoad::types() {
    std::string letters;
    // A SQL type without an engine counterpart, such as -5, becomes code 0 and then the letter
    // '?'.
    for (const wire::Column& c : columns_)
        letters += type_letter(type_of_sql(c.sql_type));
    return letters;
}

std::vector<std::string> WireRoad::titles() {
    std::vector<std::string> out;
    for (const wire::Column& c : columns_)
        out.push_back(c.name);
    return out;
}

std::vector<std::string> WireRoad::describe() {
    std::vector<std::string> out;
    for (const wire::Column& c : columns_) {
        // A column of no table is described as one of the session's result table, SQL_RESULT of
        // the default qualifier: the engine's "-".
        bool no_table = c.table == "SQL_RESULT" && c.owner == server_.default_qualifier();
        std::string table = no_table ? "-" : c.owner + "." + c.table;
        out.push_back(c.name + "|" + type_letter(type_of_sql(c.sql_type)) + "|" + std::to_string(c.length) +
                      "|" + std::to_string(c.precision) + "|" + std::to_string(c.scale) + "|" +
                      std::to_string(c.updatable) + "|" + table);
    }
    return out;
}

bool WireRoad::execute(const vrex_test::SqlRecord&, const vrex_test::SqlRun& run, std::string* failure) {
    // A statement can be executed again after close(), so rows left over from the run before must
    // go. more_ starts true so that fetch() asks the server at least once.
    rows_.clear();
    more_ = true;
    if (transact_ >= 0) {
        int rc = session_.transact(transact_ == 1);
        return rc == wire::RC_SUCCESS || (*failure = diagnostic(rc, 0), false);
    }
    ParamValues values;
    if (run.has_params && !values.set(run.param_types, run.params, failure))
        return false;
    std::vector<wire::Parameter> parameters;
    // A null parameter is sent with its type but without bytes. Letters such as N or P were
    // already turned into DOUBLE by ParamValues::set(), so the DOUBLE's SQL type is sent for them.
    for (const ParamDesc& d : values.descs()) {
        wire::Parameter p;
        p.sql_type = static_cast<int16_t>(sql_type_of(d.type));
        p.null = d.null != 0;
        if (!p.null)
            p.bytes.assign(static_cast<const char*>(d.data), static_cast<size_t>(d.size));
        parameters.push_back(std::move(p));
    }
    int rc = session_.execute(statement_, parameters);
    return rc == wire::RC_SUCCESS || (*failure = diagnostic(rc, statement_), false);
}

long WireRoad::row_count() {
    long rows = 0;
    // A transaction record has no statement to ask about, so it takes the error path without a
    // message; both cases answer -2, which no real count can be.
    int rc = transact_ >= 0 ? wire::RC_ERROR : session_.row_count(statement_, &rows);
    return rc == wire::RC_SUCCESS ? rows : -2;
}

int WireRoad::fetch(std::string* row, std::string* failure) {
    // A loop, because a reply may bring no rows and still announce more. With two rows and no more
    // to come, two calls return 1 and the third returns 0 without asking the server.
    while (rows_.empty()) {
        if (!more_)
            return 0;
        std::vector<std::vector<wire::Value>> bulk;
        int rc = session_.bulk_fetch_values(statement_, &bulk, &more_);
        if (rc == wire::RC_NO_DATA)
            return 0;
        if (rc != wire::RC_SUCCESS) {
            *failure = diagnostic(rc, statement_);
            // Makes the next call return 0 instead of repeating the refused request.
            more_ = false;
            return -1;
        }
        rows_.insert(rows_.end(), bulk.begin(), bulk.end());
    }
    row->clear();
    const std::vector<wire::Value>& values = rows_.front();
    for (size_t i = 0; i < values.size(); ++i) {
        ResultValue v{};
        // A value beyond the known columns gets type 0, so it shows as "(type 0)" rather than
        // reading past columns_.
        v.type = i < columns_.size() ? type_of_sql(columns_[i].sql_type) : 0;
        v.null_flag = values[i].null ? 1 : 0;
        v.data = values[i].bytes.data();
        v.size = static_cast<int>(values[i].bytes.size());
        *row += (i > 0 ? "|" : "") + value_text(v);
    }
    // Only now, since values refers to this row and each ResultValue pointed into its bytes.
    rows_.pop_front();
    return 1;
}

void WireRoad::close() {
    // Option 0 gives up the result but keeps the statement for another execute(); drop() passes 1
    // to free it.
    if (transact_ < 0)
        session_.free_stmt(statement_, 0);
}

void WireRoad::drop() {
    if (transact_ < 0 && statement_ != 0)
        session_.free_stmt(statement_, 1);
    // Zero marks that nothing is held, so a second drop() sends nothing.
    statement_ = 0;
}

} // namespace sql_runner
