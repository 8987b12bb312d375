// The session's environment handle, failure collection and settings.

#include "report/odbc/session.h"

#include <cstdlib>
#include <cstring>

#include "report/mgmt/engine_state.h"
#include "report/odbc/stmt.h"
#include "report/util/debug.h"
#include "report/util/panic.h"

namespace rpt {
namespace {

// Owns the ODBC environment handle for the session's life and turns what the driver reports into
// items of err_. CollectErrors and TraceDiagnostics walk the diagnostics through the same helper,
// one storing them and the other only printing them. The session also keeps the user, password and
// server settings, borrows the script arguments, and links its statements in a doubly linked list
// with the newest at head_ and the oldest at tail_.
constexpr int kDiagTextSize = 512;

struct Diag {
    const char* state;
    SQLINTEGER native;
    const char* text;
};

// Calls fn for each diagnostic the driver holds for the handles, in its order, until SQLError
// answers anything but SQL_SUCCESS.
template <class Fn> void for_each_diag(SQLHENV env, SQLHDBC dbc, SQLHSTMT stmt, Fn fn) {
    for (;;) {
        // Five characters of SQLSTATE and the terminating NUL.
        SQLCHAR state[6] = {};
        SQLINTEGER native = 0;
        SQLCHAR text[kDiagTextSize] = {};
        SQLSMALLINT text_len = 0;
        SQLRETURN rc = SQLError(env, dbc, stmt, state, &native, text, kDiagTextSize, &text_len);
        if (rc != SQL_SUCCESS)
            break;
        // The Diag points into buffers of this pass of the loop, so fn must copy whatever it wants
        // to keep, as DbErrMgr::AddItem does.
        fn(Diag{reinterpret_cast<const char*>(state), native, reinterpret_cast<const char*>(text)});
    }
}

} // namespace

void wipe_secret(std::string& secret) {
    // volatile keeps the compiler from dropping stores to memory that is about to be released.
    volatile char* p = secret.data();
    // The bytes go first: clear() sets the size to 0, after which this loop would have nothing to
    // overwrite.
    for (std::size_t i = 0; i < secret.size(); ++i)
        p[i] = '\0';
    secret.clear();
}

DbSession::DbSession() {
    ReadServerSetting();
    SQLHANDLE env = SQL_NULL_HANDLE;
    SQLRETURN rc = SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env);
    if (rc != SQL_SUCCESS && rc != SQL_SUCCESS_WITH_INFO) {
        CollectErrors(SQL_NULL_HSTMT, rc, __FILE__, __LINE__);
        henv_ = SQL_NULL_HENV;
        return;
    }
    henv_ = static_cast<SQLHENV>(env);
}

DbSession::~DbSession() {
    // Done first, so that code testing qsession, such as scan_pop, does not call into a session
    // that is being destroyed.
    if (qsession == this)
        qsession = nullptr;
    // ODBC refuses to free an environment that still has a connection allocated on it, so the
    // connection ends before the handle is freed.
    EndConnection(true);
    if (henv_ != SQL_NULL_HENV) {
        SQLRETURN rc = SQLFreeHandle(SQL_HANDLE_ENV, henv_);
        if (rc != SQL_SUCCESS)
            CleanupFailure(true, "SQLFreeHandle(SQL_HANDLE_ENV)");
        henv_ = SQL_NULL_HENV;
    }
    wipe_secret(password_.text);
    err_.Clear();
}

void DbSession::CollectErrors(SQLHSTMT stmt, SQLRETURN, const char* file, int line) {
    // Comes before the walk because it drops earlier items. If the driver has no diagnostics, the
    // failure stays at 97 without items.
    err_.SetFailure(97, file, line);
    for_each_diag(henv_, dbc_, stmt, [this](const Diag& d) { err_.Add(d.native, d.state, d.text); });
}

void DbSession::TraceDiagnostics(SQLHSTMT stmt, int level, const char* what) {
    if (!debug_enabled('O', level))
        return;
    for_each_diag(henv_, dbc_, stmt, [&](const Diag& d) {
        debug_print('O', level, "%s: [%s] %d %s", what, d.state, static_cast<int>(d.native), d.text);
    });
}

void DbSession::SetArgs(int argc, const char* const* argv) {
    if (argc == 0) {
        arg_c_ = 0;
        argv_ = nullptr;
        return;
    }
    RPT_ASSERT(argc > 0);
    RPT_ASSERT(argv != nullptr);
    for (int i = 0; i < argc; ++i)
        RPT_ASSERT(argv[i] != nullptr);
    arg_c_ = argc;
    // Only the pointer is kept: the array and its strings must live until the next SetArgs call.
    // For scripts they belong to a ScanSource.
    argv_ = argv;
}

const char* DbSession::Arg(int idx) const {
    RPT_ASSERT(idx >= 0 && idx < arg_c_);
    return argv_[idx];
}

void DbSession::set_opt(OptText& t, const char* text) {
    t.set = text != nullptr;
    t.text = text != nullptr ? text : "";
}

void DbSession::set_secret(OptText& t, const char* text) {
    // Wiped before the assignment, since a longer text may move the string to new memory and
    // release the old bytes as they are. An empty text then counts as not given, whereas set_opt
    // treats "" as set.
    wipe_secret(t.text);
    t.set = text != nullptr && text[0] != '\0';
    if (t.set)
        t.text = text;
}

void DbSession::SetUser(const char* user) {
    set_secret(user_, user);
}

void DbSession::SetPassword(const char* password) {
    set_secret(password_, password);
}

void DbSession::ReadServerSetting() {
    const char* value = std::getenv("VREX_SERVER");
    if (value == nullptr)
        return;
    ServerSetting setting = split_server_setting(value);
    // A part missing from the setting leaves its member as it was instead of clearing it.
    if (setting.has_host)
        set_opt(server_host_, setting.host.c_str());
    if (setting.has_service)
        set_opt(server_service_, setting.service.c_str());
}

void DbSession::LinkStmt(DbStmt* stmt) {
    RPT_ASSERT(stmt != nullptr && stmt->session_ == this);
    // A statement may be linked only once. The head_ test catches the one case the links miss: a
    // sole statement has both of them null.
    RPT_ASSERT(stmt->older_ == nullptr && stmt->newer_ == nullptr && head_ != stmt);
    stmt->older_ = head_;
    if (head_ != nullptr)
        head_->newer_ = stmt;
    head_ = stmt;
    if (tail_ == nullptr)
        tail_ = stmt;
}

void DbSession::UnlinkStmt(DbStmt* stmt) {
    RPT_ASSERT(stmt != nullptr);
    // Taking B out of C (head), B, A makes C's older_ A and, below, A's newer_ C. A statement that
    // is not linked matches no branch, so unlinking it again changes nothing.
    if (stmt->newer_ != nullptr)
        stmt->newer_->older_ = stmt->older_;
    else if (head_ == stmt)
        head_ = stmt->older_;
    if (stmt->older_ != nullptr)
        stmt->older_->newer_ = stmt->newer_;
    else if (tail_ == stmt)
        tail_ = stmt->newer_;
    stmt->older_ = nullptr;
    stmt->newer_ = nullptr;
}

} // namespace rpt
