// The ODBC road (see odbc_road.h).
#include "runner/odbc_road.h"

#include <sqlext.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "runner/values.h"

namespace sql_runner {

namespace {

// ODBC declares its text arguments as non-const, so the cast only satisfies the signature. The
// pointer belongs to text, which must outlive the call it is passed to.
SQLCHAR* sql_text(const std::string& text) {
    return reinterpret_cast<SQLCHAR*>(const_cast<char*>(text.c_str()));
}

// SQL_NO_DATA is not accepted here, so execute() and fetch() test for it themselves.
bool ok(SQLRETURN rc) {
    return rc == SQL_SUCCESS || rc == SQL_SUCCESS_WITH_INFO;
}

// The C type in which a value of an engine type is bound and read: the one that matches its SQL
// type (dates in the application's ODBC version).
SQLSMALLINT c_type(int type, int level) {
    switch (type) {
    case VREX_BIT:
        return SQL_C_BIT;
    case VREX_TINYINT:
        return SQL_C_STINYINT;
    case VREX_SMALLINT:
        return SQL_C_SSHORT;
    case VREX_INTEGER:
        return SQL_C_SLONG;
    case VREX_FLOAT:
    case VREX_DOUBLE:
        return SQL_C_DOUBLE;
    case VREX_DATE:
        return level == 3 ? SQL_C_TYPE_DATE : SQL_C_DATE;
    case VREX_TIME:
        return level == 3 ? SQL_C_TYPE_TIME : SQL_C_TIME;
    case VREX_TIMESTAMP:
        return level == 3 ? SQL_C_TYPE_TIMESTAMP : SQL_C_TIMESTAMP;
    default:
        // Must agree with c_size(): the types that land here have size 0 there, which makes bind()
        // and fetch() treat them as text of varying length.
        return SQL_C_CHAR;
    }
}

// The SQL type of an engine type as the application names it.
SQLSMALLINT bound_sql_type(int type, int level) {
    int sql = sql_type_of(type);
    // The ODBC 2 codes for date, time and timestamp are 9, 10 and 11, their ODBC 3 counterparts
    // 91, 92 and 93, hence the 82: a date gives 9 + 82 = 91.
    return static_cast<SQLSMALLINT>(level == 3 && sql >= SQL_DATE && sql <= SQL_TIMESTAMP ? sql + 82 : sql);
}

// Bytes of a C value of a fixed-size type: the engine's value layout (same order and widths).
size_t c_size(int type) {
    switch (type) {
    case VREX_BIT:
    case VREX_TINYINT:
        return 1;
    case VREX_SMALLINT:
        return 2;
    case VREX_INTEGER:
        return 4;
    case VREX_FLOAT:
    case VREX_DOUBLE:
        return 8;
    case VREX_DATE:
    case VREX_TIME:
        return 6;
    case VREX_TIMESTAMP:
        // Six two-byte fields and a four-byte fraction, 12 + 4 = 16. This is the largest fixed
        // size, and the value buffer in fetch() must hold it.
        return 16;
    default:
        return 0;
    }
}

// The SQLSTATE an ODBC 3 application reads for one the server sends in its ODBC 2 form: the
// driver manager maps the classes that ODBC 3 renamed.
std::string application_state(const std::string& state, int level) {
    static const char* const kRenamed[][2] = {
        {"S1000", "HY000"}, {"S1001", "HY001"}, {"37000", "42000"}, {"S0022", "42S22"}, {"S0002", "42S02"}};
    if (level == 3)
        for (const auto& r : kRenamed)
            if (state == r[0])
                return r[1];
    // A state outside the table passes unchanged, and at level 2 so does a listed one: S1000
    // becomes HY000 at level 3 but stays S1000 at level 2.
    return state;
}

} // namespace

OdbcRoad::OdbcRoad(std::string server_program, std::string driver_path, int level)
    : server_(std::move(server_program)), driver_path_(std::move(driver_path)), level_(level) {
    // Private driver-manager files: nothing of the user's or the machine's data sources applies.
    odbc_dir_.write("odbcinst.ini", "");
    // The driver manager reads its file locations from the process environment, so they have to be
    // in place before open() allocates the first handle.
    setenv("ODBCSYSINI", odbc_dir_.path().c_str(), 1);
    setenv("ODBCINI", odbc_dir_.write("odbc.ini", "").c_str(), 1);
    setenv("VREXODBC_INI", odbc_dir_.write("vrexodbc.ini", "").c_str(), 1);
}

OdbcRoad::~OdbcRoad() {
    // Handles go from the inside out, statement, connection, environment, since ODBC refuses to
    // free a handle that still has dependents. An open() that failed half way leaves some of them
    // null, which the checks skip.
    drop();
    if (connected_)
        SQLDisconnect(dbc_);
    if (dbc_ != SQL_NULL_HDBC)
        SQLFreeHandle(SQL_HANDLE_DBC, dbc_);
    if (env_ != SQL_NULL_HENV)
        SQLFreeHandle(SQL_HANDLE_ENV, env_);
}

const char* OdbcRoad::cannot_run(const vrex_test::SqlRecord& r) const {
    if (r.kind == vrex_test::SqlRecordKind::Describe)
        return "a driver describes columns in ODBC's terms (SQLDescribeCol), not in the engine's seven "
               "fields";
    return nullptr;
}

bool OdbcRoad::autocommit(bool on, std::string* error) {
    SQLRETURN rc = SQLSetConnectAttr(
        dbc_, SQL_ATTR_AUTOCOMMIT,
        reinterpret_cast<SQLPOINTER>(static_cast<intptr_t>(on ? SQL_AUTOCOMMIT_ON : SQL_AUTOCOMMIT_OFF)), 0);
    // The comma expression fills *error and then yields false.
    return ok(rc) || (*error = "autocommit: " + diagnostic(SQL_HANDLE_DBC, dbc_), false);
}

bool OdbcRoad::set(const std::string& name, const std::string& value, bool started, std::string* error) {
    // Another value, such as "maybe", falls through to the server's settings, which have no
    // autocommit and refuse it.
    if (name == "autocommit" && (value == "on" || value == "off")) {
        autocommit_ = value == "on"; // a later session starts with it too
        // Without a connection there is nothing to set yet; connect() applies the stored value.
        if (!started)
            return true;
        return autocommit(value == "on", error);
    }
    // Between statements a setting takes a new connection, which the server starts with it.
    return server_.setting(name, value, error) && (!started || connect(error));
}

bool OdbcRoad::open(const RoadSetup& setup, std::string* error) {
    // The server must be up before connect() asks for its port. An odd file number gives a secure
    // session: file 7 is encrypted, file 8 plain.
    if (!server_.start(setup, setup.file_number % 2 == 1, error))
        return false;
    // The version has to be set before a connection is allocated from the environment, or the
    // driver manager refuses the handle. It must also match level_, by which c_type() and
    // application_state() choose date codes and SQLSTATEs.
    SQLPOINTER version =
        reinterpret_cast<SQLPOINTER>(static_cast<intptr_t>(level_ == 3 ? SQL_OV_ODBC3 : SQL_OV_ODBC2));
    if (!ok(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env_)) ||
        !ok(SQLSetEnvAttr(env_, SQL_ATTR_ODBC_VERSION, version, 0)) ||
        !ok(SQLAllocHandle(SQL_HANDLE_DBC, env_, &dbc_))) {
        *error = "the driver manager gave no environment or connection";
        return false;
    }
    return connect(error);
}

bool OdbcRoad::connect(std::string* error) {
    // SQLDisconnect also frees the connection's statements, so stmt_ must have been dropped before
    // a reconnect.
    if (connected_)
        SQLDisconnect(dbc_);
    // Stays false until the new connection stands, so that the destructor does not disconnect
    // after a failed attempt.
    connected_ = false;
    // DRIVER takes the library's path, since the private odbcinst.ini is empty and registers no
    // driver name.
    std::string text = "DRIVER={" + driver_path_ +
                       "};Server=127.0.0.1;Service=" + std::to_string(server_.port()) +
                       ";ServerDSN=" + kCaseDsn + ";UID=" + kCaseUser + ";PWD=" + kCasePassword;
    // The quote character goes as its decimal code, a double quote as Quoting=34. The unsigned
    // cast keeps a code above 127 from turning negative.
    if (server_.quote() != 0)
        text += ";Quoting=" + std::to_string(static_cast<unsigned char>(server_.quote()));
    SQLCHAR out[1024];
    SQLSMALLINT out_length = 0;
    if (!ok(SQLDriverConnect(dbc_, nullptr, sql_text(text), SQL_NTS, out, sizeof out, &out_length,
                             SQL_DRIVER_NOPROMPT))) {
        *error = "connect: " + diagnostic(SQL_HANDLE_DBC, dbc_);
        return false;
    }
    connected_ = true;
    // A stored choice is applied again after each successful connect; -1 leaves ODBC's default,
    // autocommit on.
    return autocommit_ < 0 || autocommit(autocommit_ == 1, error);
}

// Has the same shape as diagnostic(). The state in brackets is the application's, while the text
// keeps the server's: S0002 at level 3 gives [42S02] in front and "S0002 - " before the message.
std::string OdbcRoad::refusal(int status, const std::string& sqlstate, const std::string& info) const {
    if (sqlstate.empty())
        return "(the record states no SQLSTATE: write the status as " + vrex_test::sql_status_name(status) +
               "/SQLSTATE)";
    return "[" + application_state(sqlstate, level_) + "] [Brannholt][Vrex ODBC Server]" +
           server_error_text(status, sqlstate, info);
}

// Reads the first diagnostic record alone. It must come before another ODBC call on the same
// handle, which would clear the records.
std::string OdbcRoad::diagnostic(SQLSMALLINT type, SQLHANDLE handle) const {
    SQLCHAR state[6] = {0};
    SQLINTEGER native = 0;
    std::vector<SQLCHAR> message(8192);
    SQLSMALLINT length = 0;
    SQLRETURN rc = SQLGetDiagRec(type, handle, 1, state, &native, message.data(),
                                 static_cast<SQLSMALLINT>(message.size()), &length);
    if (!ok(rc))
        return "(no diagnostic)";
    return "[" + std::string(reinterpret_cast<char*>(state)) + "] " + reinterpret_cast<char*>(message.data());
}

bool OdbcRoad::prepare(const vrex_test::SqlRecord& r, std::string* failure) {
    // Clears what the last record left, so that a COMMIT, which returns early below, shows no
    // columns.
    column_types_.clear();
    column_names_.clear();
    bound_.clear();
    transact_ = transaction_end(r.text);
    if (transact_ >= 0)
        return true;
    // stmt_ is overwritten here, so drop() must have released the previous statement.
    if (!ok(SQLAllocHandle(SQL_HANDLE_STMT, dbc_, &stmt_))) {
        *failure = diagnostic(SQL_HANDLE_DBC, dbc_);
        return false;
    }
    if (!ok(SQLPrepare(stmt_, sql_text(r.text), SQL_NTS))) {
        *failure = diagnostic(SQL_HANDLE_STMT, stmt_);
        // Comes after the diagnostic is read, because freeing the statement discards it.
        drop();
        return false;
    }
    SQLSMALLINT n = 0;
    // n is 0 for a statement without a result set, and the loop then leaves both lists empty.
    SQLNumResultCols(stmt_, &n);
    for (SQLUSMALLINT i = 1; i <= n; ++i) {
        SQLCHAR name[512];
        SQLSMALLINT name_length = 0, type = 0, digits = 0, nullable = 0;
        SQLULEN size = 0;
        SQLDescribeCol(stmt_, i, name, sizeof name, &name_length, &type, &size, &digits, &nullable);
        column_names_.emplace_back(reinterpret_cast<char*>(name));
        column_types_.push_back(type_of_sql(type));
    }
    return true;
}

std::string OdbcRoad::types() {
    std::string letters;
    for (int type : column_types_)
        letters += type_letter(type);
    return letters;
}

std::vector<std::string> OdbcRoad::titles() {
    return column_names_;
}

std::vector<std::string> OdbcRoad::describe() {
    return {};
}

namespace {

// How a parameter of a letter is bound: C type, SQL type, and the bytes of a fixed-size C value
// (0 for text). NUMERIC and DECIMAL go as their text, REAL as a float and BIGINT as a 64-bit
// integer, as applications bind them; the driver sends all four as a DOUBLE.
struct Binding {
    SQLSMALLINT c_type;
    SQLSMALLINT sql_type;
    size_t size;
};

// The letter is asked before the engine type, so NUMERIC, DECIMAL, REAL and BIGINT keep their own
// binding whatever type the description carries.
Binding binding(char letter, int type, int level) {
    switch (driver_sql_type(letter)) {
    case SQL_NUMERIC:
        return {SQL_C_CHAR, SQL_NUMERIC, 0};
    case SQL_DECIMAL:
        return {SQL_C_CHAR, SQL_DECIMAL, 0};
    case SQL_REAL:
        return {SQL_C_FLOAT, SQL_REAL, sizeof(float)};
    case SQL_BIGINT:
        return {SQL_C_SBIGINT, SQL_BIGINT, sizeof(int64_t)};
    default:
        return {c_type(type, level), bound_sql_type(type, level), c_size(type)};
    }
}

} // namespace

// Binds the run's parameters: once per record, again only when a run brings other types or a
// value larger than its buffer. Every run then only writes its values into the bound buffers.
bool OdbcRoad::bind(const vrex_test::SqlRun& run, const std::vector<ParamDesc>& descs, std::string* failure) {
    auto letter = [&](size_t i) { return run.param_types[i]; };
    bool rebind = bound_.size() != descs.size();
    // A text buffer must stay longer than its value: 255 characters fit the 256-byte minimum,
    // while 256 force a rebind with 257 bytes.
    for (size_t i = 0; i < descs.size() && !rebind; ++i)
        rebind = bound_[i].letter != letter(i) || bound_[i].buffer.size() <= run.params[i].size() ||
                 bound_[i].buffer.size() <= static_cast<size_t>(descs[i].size);
    if (rebind) {
        // The old bindings point into bound_, so they are released before assign() destroys those
        // buffers.
        SQLFreeStmt(stmt_, SQL_RESET_PARAMS);
        // The vector gets its full length at once: SQLBindParameter keeps the addresses of buffer
        // and indicator for SQLExecute to read, and growing the vector later would move the
        // indicators.
        bound_.assign(descs.size(), Bound{});
        for (size_t i = 0; i < descs.size(); ++i) {
            Bound& b = bound_[i];
            b.letter = letter(i);
            Binding how = binding(b.letter, descs[i].type, level_);
            size_t text = std::max(run.params[i].size(), static_cast<size_t>(descs[i].size));
            b.buffer.assign(how.size != 0 ? how.size : std::max<size_t>(256, text + 1), 0);
            SQLULEN column_size = how.size != 0 ? 0 : b.buffer.size() - 1;
            SQLRETURN rc = SQLBindParameter(stmt_, static_cast<SQLUSMALLINT>(i + 1), SQL_PARAM_INPUT,
                                            how.c_type, how.sql_type, column_size, 0, b.buffer.data(),
                                            static_cast<SQLLEN>(b.buffer.size()), &b.indicator);
            if (!ok(rc)) {
                *failure = diagnostic(SQL_HANDLE_STMT, stmt_);
                return false;
            }
        }
    }
    for (size_t i = 0; i < descs.size(); ++i) {
        Bound& b = bound_[i];
        const std::string& written = run.params[i];
        if (descs[i].null != 0) {
            // The indicator alone marks the NULL; the buffer keeps its old bytes.
            b.indicator = SQL_NULL_DATA;
            continue;
        }
        switch (driver_sql_type(b.letter)) {
        case SQL_NUMERIC:
        case SQL_DECIMAL:
            std::memcpy(b.buffer.data(), written.data(), written.size());
            b.indicator = static_cast<SQLLEN>(written.size());
            continue;
        case SQL_REAL: {
            // Parsed from the written text, not from the description: 0.1 goes as the nearest
            // float, about 0.100000001.
            float v = std::strtof(written.c_str(), nullptr);
            std::memcpy(b.buffer.data(), &v, sizeof v);
            b.indicator = sizeof v;
            continue;
        }
        case SQL_BIGINT: {
            int64_t v = std::strtoll(written.c_str(), nullptr, 10);
            std::memcpy(b.buffer.data(), &v, sizeof v);
            b.indicator = sizeof v;
            continue;
        }
        default:
            // A size of 0 copies nothing and leaves the indicator at 0, an empty string, which is
            // distinct from SQL_NULL_DATA (-1).
            if (descs[i].size > 0)
                std::memcpy(b.buffer.data(), descs[i].data, static_cast<size_t>(descs[i].size));
            b.indicator = descs[i].size;
        }
    }
    return true;
}

bool OdbcRoad::execute(const vrex_test::SqlRecord&, const vrex_test::SqlRun& run, std::string* failure) {
    if (transact_ >= 0) {
        // prepare() allocated no statement for this record, so the request goes to the connection.
        SQLRETURN rc = SQLEndTran(SQL_HANDLE_DBC, dbc_, transact_ == 1 ? SQL_ROLLBACK : SQL_COMMIT);
        return ok(rc) || (*failure = diagnostic(SQL_HANDLE_DBC, dbc_), false);
    }
    ParamValues values;
    if (run.has_params && !values.set(run.param_types, run.params, failure))
        return false;
    if (!bind(run, values.descs(), failure))
        return false;
    SQLRETURN rc = SQLExecute(stmt_);
    // ODBC 3 answers SQL_NO_DATA for a searched UPDATE or DELETE that touched no row, which is not
    // a failure.
    return ok(rc) || rc == SQL_NO_DATA || (*failure = diagnostic(SQL_HANDLE_STMT, stmt_), false);
}

long OdbcRoad::row_count() {
    SQLLEN rows = 0;
    // -2 stands for no count, kept apart from the -1 that a driver may report itself.
    return transact_ < 0 && ok(SQLRowCount(stmt_, &rows)) ? static_cast<long>(rows) : -2;
}

// Returns 1 with the row's text, 0 past the last row and -1 on failure. Two columns with the texts
// 1 and abc give "1|abc".
int OdbcRoad::fetch(std::string* row, std::string* failure) {
    SQLRETURN rc = SQLFetch(stmt_);
    if (rc == SQL_NO_DATA)
        return 0;
    if (!ok(rc)) {
        *failure = diagnostic(SQL_HANDLE_STMT, stmt_);
        return -1;
    }
    row->clear();
    for (size_t i = 0; i < column_types_.size(); ++i) {
        int type = column_types_[i];
        SQLUSMALLINT column = static_cast<SQLUSMALLINT>(i + 1);
        std::string bytes;
        SQLLEN indicator = 0;
        size_t fixed = c_size(type);
        if (fixed != 0) {
            char value[16];
            rc = SQLGetData(stmt_, column, c_type(type, level_), value, sizeof value, &indicator);
            bytes.assign(value, fixed);
        } else {
            // A long text comes in pieces, each but the last filling the buffer (less its NUL).
            char piece[1024];
            // A text of 2500 characters arrives as 1023, 1023 and 454: the first two calls report
            // truncation and are appended in the loop, the last returns SQL_SUCCESS and is
            // appended after it.
            while ((rc = SQLGetData(stmt_, column, SQL_C_CHAR, piece, sizeof piece, &indicator)) ==
                       SQL_SUCCESS_WITH_INFO &&
                   indicator != SQL_NULL_DATA)
                bytes.append(piece, sizeof piece - 1);
            if (ok(rc) && indicator != SQL_NULL_DATA)
                bytes.append(piece);
        }
        if (!ok(rc)) {
            *failure = "SQLGetData: " + diagnostic(SQL_HANDLE_STMT, stmt_);
            return -1;
        }
        ResultValue v{};
        v.type = type;
        v.null_flag = indicator == SQL_NULL_DATA ? 1 : 0;
        // v borrows bytes, so value_text() has to run before bytes goes out of scope.
        v.data = bytes.data();
        v.size = static_cast<int>(bytes.size());
        *row += (i > 0 ? "|" : "") + value_text(v);
    }
    return 1;
}

void OdbcRoad::close() {
    // Closes the cursor but keeps the prepared statement and its bindings for the next run;
    // SQLExecute fails while a cursor is still open.
    if (stmt_ != SQL_NULL_HSTMT)
        SQLFreeStmt(stmt_, SQL_CLOSE);
}

void OdbcRoad::drop() {
    if (stmt_ != SQL_NULL_HSTMT)
        SQLFreeHandle(SQL_HANDLE_STMT, stmt_);
    // The null handle makes a second drop() do nothing, as when the destructor follows an earlier
    // one.
    stmt_ = SQL_NULL_HSTMT;
}

} // namespace sql_runner
