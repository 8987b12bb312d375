// Session, script and output statements: OPEN/CLOSE DATABASE, CONNECT TO, CALL/RUN with
// arguments, RETURN, EXIT, ECHO with its INTO, and SQL statements passed to the driver.

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "report/format/outdev.h"
#include "report/mgmt/act_engine.h"
#include "report/mgmt/engine.h"
#include "report/mgmt/engine_state.h"
#include "report/mgmt/scansrc.h"
#include "report/odbc/errmgr.h"
#include "report/odbc/session.h"
#include "report/odbc/session_text.h"
#include "report/odbc/stmt.h"

namespace rpt {
namespace {

// Carries out the statements that act on the session, the script sources or the output directly.
// The two ways to connect each collect their parts over several calls: open_database_add is
// repeated and then committed, while connect_begin and its options build dsn_ for connect_exec.
// Script arguments are gathered in the same way before batch_call. ECHO and SQL statements write
// through a clone of the current output device. Failures are recorded where they occur, and the
// routines hand back q_status.
constexpr char kDefaultLogin[] = "public";

// Callers must test charset_name for null first, since appending a null pointer to a string is
// undefined.
std::string charset_item() {
    return std::string("Charset=") + charset_name;
}

} // namespace

int EngineActions::open_database_add(const char* database, const char* login, const char* password) {
    // Only the first database of a statement starts the connection; later ones are added to it
    // until the commit or a failure clears open_pending_.
    if (!open_pending_) {
        const std::string spec = charset_name != nullptr ? charset_item() : std::string();
        if (qsession->InitDbConnection(charset_name != nullptr ? spec.c_str() : nullptr) != 0)
            return q_status;
        open_pending_ = true;
    }
    // The login falls back from the one given to the session's user and then to "public"; the
    // password falls back to the session's and then to an empty text.
    if (login == nullptr)
        login = qsession->User() != nullptr ? qsession->User() : kDefaultLogin;
    if (password == nullptr)
        password = qsession->Password() != nullptr ? qsession->Password() : "";
    if (qsession->AddDbConnection(database, login, password, nullptr) != 0) {
        // Cleared so that a commit after this failure is refused, and the next add starts a new
        // connection.
        open_pending_ = false;
        return q_status;
    }
    return 0;
}

int EngineActions::open_database_commit() {
    if (!open_pending_) {
        DbErrMgr& err = qsession->Err();
        err.SetFailure(97, __FILE__, __LINE__);
        err.Add(99, "08001", "connection argument is incomplete");
        return q_status;
    }
    // Cleared before the commit, so that even when it fails the next OPEN DATABASE starts afresh.
    open_pending_ = false;
    return qsession->CommitDbConnection() != 0 ? q_status : 0;
}

int EngineActions::close_database() {
    return qsession->Disconnect() != 0 ? q_status : 0;
}

void EngineActions::connect_begin(const char* dsn_name) {
    const char* name = dsn_name != nullptr ? dsn_name : "";
    dsn_ = std::string("DSN=") + name;
    conn_bad_kind_ = -1;
    // Wiped before clear(), which sets the length to zero but need not erase the characters.
    wipe_secret(conn_bad_value_);
    conn_bad_value_.clear();
    note_conn_arg(static_cast<int>(ConnArgKind::DsnName), name);
}

void EngineActions::connect_add_option(const char* text) {
    const char* option = text != nullptr ? text : "";
    // Options are joined in the order given: name sales with option UID=ann gives
    // DSN=sales;UID=ann.
    dsn_ += ';';
    dsn_ += option;
    note_conn_arg(static_cast<int>(ConnArgKind::Option), option);
}

void EngineActions::note_conn_arg(int kind, const char* value) {
    // A kind below 0 means nothing has been refused yet. Only the first bad argument is kept, so
    // the error names that one even if later ones are bad too.
    if (conn_bad_kind_ < 0 && !conn_arg_ok(static_cast<ConnArgKind>(kind), value)) {
        conn_bad_kind_ = kind;
        conn_bad_value_ = value;
    }
}

int EngineActions::connect_exec() {
    int rc;
    if (conn_bad_kind_ >= 0) {
        // A ';', '{' or '}' in a name or option would add or change items of the string the
        // driver reads: refused before anything is sent.
        rc = qsession->CheckConnArg(static_cast<ConnArgKind>(conn_bad_kind_), conn_bad_value_.c_str());
        wipe_secret(conn_bad_value_); // the option may hold a password
        conn_bad_value_.clear();
        conn_bad_kind_ = -1;
    } else {
        // The character set goes last, after the options of the statement.
        if (charset_name != nullptr)
            dsn_ += ';' + charset_item();
        rc = qsession->DriverConnect(dsn_.c_str());
    }
    wipe_secret(dsn_); // the options may hold a password
    dsn_.clear();
    return rc != 0 ? q_status : 0;
}

void EngineActions::batch_args_clear() {
    batch_args_.clear();
}

void EngineActions::batch_add_arg(const char* text) {
    batch_args_.emplace_back(text != nullptr ? text : "");
}

int EngineActions::batch_call(const char* name) {
    std::vector<const char*> argv;
    argv.reserve(batch_args_.size());
    // The pointers borrow the text held in batch_args_ and are valid only while that vector is
    // unchanged.
    for (const std::string& arg : batch_args_)
        argv.push_back(arg.c_str());
    return exec_file(name, static_cast<int>(argv.size()), argv.data());
}

int EngineActions::return_stmt() {
    // The scanner reads a statement through internal sources pushed above its script: they go
    // with the script (the rest of RETURN's line included).
    while (scan_top() != nullptr && scan_top()->Type() == SC_INTERNAL)
        scan_pop();
    // With the internal sources gone, this pop takes the script itself, and reading goes on in the
    // source below it, such as its caller.
    scan_pop();
    return 0;
}

int EngineActions::exit_stmt(int) {
    // Every source goes, so EXIT ends the calling scripts too, where RETURN ends just one. The
    // number given is not used here.
    scan_pop_all();
    return 0;
}

int EngineActions::echo_begin(const char* text) {
    echo_text_ = text != nullptr ? text : "";
    qdev_into = qdev_out->Clone();
    return 0;
}

int EngineActions::echo_into_terminal() {
    // The last argument is false: ECHO writes plain text, so no format type or form name is
    // carried over to the new device.
    return into_device(DEV_TERMINAL, 0, nullptr, false, false);
}

int EngineActions::echo_into_printer() {
    return into_device(DEV_PIPE, 0, nullptr, false, false);
}

int EngineActions::echo_into_file(int file_type, const char* name, bool expanded) {
    return into_device(DEV_FILE, file_type, name, expanded, false);
}

int EngineActions::echo_exec() {
    // With output meant for the host there is no stream to write, so ECHO succeeds without
    // writing.
    if (qdev_into == nullptr || qdev_into->FormatType() == FMT_API)
        return 0;
    std::FILE* fp = qdev_into->Stream();
    // Cleared so that an error left by an earlier call is not reported as the cause; if the
    // failing write sets none, EIO stands in.
    errno = 0;
    if (fp == nullptr || std::fputs(echo_text_.c_str(), fp) == EOF || std::fputc('\n', fp) == EOF ||
        std::fflush(fp) != 0) {
        const int err = errno != 0 ? errno : EIO;
        return record_failure(12, __FILE__, __LINE__, "failed to write output file", std::strerror(err));
    }
    qdev_into.reset();
    return 0;
}

int EngineActions::sql_exec(const char* text) {
    if (!new_statement())
        return q_status;
    qdev_into = qdev_out->Clone();
    if (qstmt->Exec(text != nullptr ? text : "") != 0)
        return q_status;
    return write_result();
}

} // namespace rpt
