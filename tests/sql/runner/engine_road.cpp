// The engine road (see engine_road.h).
#include "runner/engine_road.h"

#include "engine/parser/scanner.h"
#include "engine/util/nls_ctype.h"
#include "engine/util/qstatus.h"
#include "engine/vrex.h"
#include "runner/values.h"

namespace sql_runner {

namespace {

// A null value for the settings that restore their default from it.
const char* text_or_null(const std::string& v) {
    // Only the exact text "NULL" gives a null pointer; an empty value is passed on as an empty
    // string. The pointer is into v's own buffer, so it is good only while v lives unchanged.
    return v == "NULL" ? nullptr : v.c_str();
}

// Reads the engine's global q_status and q_info, so call it directly after the call that failed.
// The form, status name, space, info, has to stay the same as in refusal(), because the checker
// compares the two as text.
std::string engine_refusal() {
    return vrex_test::sql_status_name(q_status) + " " + q_info;
}

} // namespace

EngineRoad::EngineRoad() {
    // As the server starts every session: each change committed on its own until a file says
    // otherwise (a database without transactions takes no change with autocommit off).
    vrex_tx_autocommit(1);
    vrex_init();
    nls_set_charset("ISO8859-1"); // the scanner's character classes
}

EngineRoad::~EngineRoad() {
    vrex_close_db();
    vrex_exit();
}

bool EngineRoad::set(const std::string& name, const std::string& v, bool, std::string* error) {
    if (name == "arraysep") {
        vrex_set_arraysep(text_or_null(v));
    } else if (name == "rowid") {
        vrex_set_rowid_name(text_or_null(v));
    } else if (name == "quote") {
        // The whole word is tested first, or "NULL" would set N as the quote character. Otherwise
        // only the first character counts, and an empty value also gives '\0'.
        vrex_set_quote_char(v == "NULL" ? '\0' : v[0]);
    } else if (name == "escape") {
        // The cast keeps characters above 127 positive where char is signed: byte 0xE9 is passed
        // as 233, not -23.
        scanner_set_escape(v == "NULL" ? 0 : static_cast<unsigned char>(v[0]));
    } else if (name == "qualifier") {
        vrex_set_default_qual(text_or_null(v));
    } else if (name == "tmpdir") {
        vrex_set_tmpdir(text_or_null(v)); // the session made the folder
    } else if (name == "autocommit" && (v == "on" || v == "off")) {
        vrex_tx_autocommit(v == "on" ? 1 : 0);
    } else if (name == "options") {
        vrex_conn_options(v.c_str());
    } else {
        *error = "unknown setting \"" + name + " " + v + "\"";
        // Reached also by autocommit with a value other than on or off, since that branch tests
        // name and value together.
        return false;
    }
    return true;
}

// Opens the databases in the order listed and stops at the first that fails, without closing those
// opened before it.
bool EngineRoad::open(const RoadSetup& setup, std::string* error) {
    for (const DatabaseOpen& db : setup.databases) {
        std::string path = setup.server_address + "/" + db.name;
        if (vrex_open_db("IMAGE6", path.c_str(), db.rw_mode, db.lock_mode, nullptr, nullptr,
                         db.alias.empty() ? nullptr : db.alias.c_str()) != 0) {
            *error = "cannot open " + db.name + ": " + engine_refusal();
            return false;
        }
    }
    return true;
}

// The SQLSTATE is ignored here: this road identifies a refusal by status name and info alone.
std::string EngineRoad::refusal(int status, const std::string&, const std::string& info) const {
    return vrex_test::sql_status_name(status) + " " + info;
}

// On success hdl_ names the statement that all later calls work on, until drop().
bool EngineRoad::prepare(const vrex_test::SqlRecord& r, std::string* failure) {
    int num_params = 0;
    if (vrex_prepare(r.text.c_str(), &hdl_, &num_params) == 0)
        return true;
    *failure = engine_refusal();
    return false;
}

// Gives one letter per result column, so a statement without result columns gives an empty string,
// which tells the checker not to fetch. A column that cannot be described becomes '!' and keeps
// its place, so the letters after it still line up with their columns.
std::string EngineRoad::types() {
    int n = vrex_num_result_columns(hdl_);
    std::string letters;
    for (int i = 0; i < n; ++i) {
        ResultColumnDesc d;
        letters += vrex_result_column(hdl_, i, &d) == 0 ? type_letter(d.type) : '!';
    }
    return letters;
}

std::vector<std::string> EngineRoad::titles() {
    std::vector<std::string> out;
    int n = vrex_num_result_columns(hdl_);
    for (int i = 0; i < n; ++i) {
        ResultColumnDesc d;
        vrex_result_column(hdl_, i, &d);
        out.push_back(d.name != nullptr ? d.name : "(null)");
    }
    return out;
}

// name|type letter|length|precision|scale|updatable|owner.table ("-" without a table); a column
// that cannot be described gives its status and info instead.
std::vector<std::string> EngineRoad::describe() {
    std::vector<std::string> out;
    int n = vrex_num_result_columns(hdl_);
    for (int i = 0; i < n; ++i) {
        ResultColumnDesc d;
        if (vrex_result_column(hdl_, i, &d) != 0) {
            out.push_back(engine_refusal());
            continue;
        }
        // The dot stays when only the owner is missing: table T without an owner is shown as ".T",
        // distinct from the "-" of a column without a table.
        std::string table =
            d.table != nullptr ? std::string(d.owner != nullptr ? d.owner : "") + "." + d.table : "-";
        out.push_back(std::string(d.name != nullptr ? d.name : "(null)") + "|" + type_letter(d.type) + "|" +
                      std::to_string(d.length) + "|" + std::to_string(d.precision) + "|" +
                      std::to_string(d.scale) + "|" + std::to_string(d.updatable) + "|" + table);
    }
    return out;
}

bool EngineRoad::execute(const vrex_test::SqlRecord&, const vrex_test::SqlRun& run, std::string* failure) {
    ParamValues params;
    // When the parameters cannot be set, the reason is already in *failure and the statement is
    // not executed.
    if (run.has_params && !params.set(run.param_types, run.params, failure))
        return false;
    if (vrex_execute(hdl_, run.has_params ? params.list() : nullptr) == 0)
        return true;
    *failure = engine_refusal();
    return false;
}

long EngineRoad::row_count() {
    return vrex_num_rows(hdl_);
}

// Returns 1 with a row, 0 at the end of the rows and -1 with the refusal in *failure. Values are
// joined by '|', so 7 and abc give "7|abc". After -1 the row may hold only its first values and
// must not be used.
int EngineRoad::fetch(std::string* row, std::string* failure) {
    if (vrex_fetch(hdl_) != 0) {
        // Q_NOTFOUND is the normal end of the rows; any other status is a real failure.
        if (q_status == Q_NOTFOUND)
            return 0;
        *failure = engine_refusal();
        return -1;
    }
    row->clear();
    int n = vrex_num_result_columns(hdl_);
    for (int i = 0; i < n; ++i) {
        ResultValue v;
        // A value the engine refuses to deliver fails the row, as a server's fetch fails with it.
        if (vrex_get_result(hdl_, i, &v) != 0) {
            *failure = engine_refusal();
            return -1;
        }
        *row += (i > 0 ? "|" : "") + value_text(v);
    }
    return 1;
}

// Keeps hdl_, so the prepared statement can be executed again with the next run.
void EngineRoad::close() {
    vrex_close_stmt(hdl_);
}

// Resets hdl_ to -1, its value before any prepare, so the dropped handle is not kept.
void EngineRoad::drop() {
    vrex_drop_stmt(hdl_);
    hdl_ = -1;
}

} // namespace sql_runner
