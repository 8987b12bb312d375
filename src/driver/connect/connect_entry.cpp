// SQLConnect and SQLDisconnect.
#include "driver/connect/connect_entry.h"

#include <string.h>

#include <algorithm>
#include <cstring>

#include "driver/base/trace.h"
#include "driver/connect/dsn_settings.h"
#include "driver/handles/connection.h"
#include "driver/handles/registry.h"

namespace vrexdrv {
namespace {

// The password as a terminated text in out (cut to its size), wiped by the caller.
void CopyPassword(const SQLCHAR* password, SQLSMALLINT length, char* out, size_t size) {
    // Terminated first, so that an absent password leaves an empty text.
    out[0] = '\0';
    if (password == nullptr)
        return;
    const char* text = reinterpret_cast<const char*>(password);
    // SQL_NTS measures up to the NUL, a positive length is taken as given, and 0 or another
    // negative value gives an empty password.
    size_t n = length == SQL_NTS ? std::strlen(text) : length > 0 ? static_cast<size_t>(length) : 0;
    // One place is kept for the NUL: a password of 300 characters for a 256-byte area is cut to
    // 255.
    n = std::min(n, size - 1);
    std::memcpy(out, text, n);
    out[n] = '\0';
}

} // namespace

SQLRETURN ConnectReturn(const Connection& c, int32_t rc) {
    if (rc == 0)
        return SQL_SUCCESS;
    return rc == SQL_SUCCESS_WITH_INFO && c.IsLoggedIn() ? SQL_SUCCESS_WITH_INFO : SQL_ERROR;
}

SQLRETURN ApiConnect(SQLHDBC connection, const SQLCHAR* dsn, SQLSMALLINT dsn_length, const SQLCHAR* user,
                     SQLSMALLINT user_length, const SQLCHAR* password, SQLSMALLINT password_length) {
    dbg_printf('A', 2, "SQLConnect: hdbc=%p", connection);
    // The data source and the user are traced, the password is not; keep it that way.
    TraceStringArg("szDSN", reinterpret_cast<const char*>(dsn), dsn_length);
    TraceStringArg("szUID", reinterpret_cast<const char*>(user), user_length);
    auto conn = Environments().FindConnection(connection);
    if (!conn)
        return TraceReturnCode(SQL_INVALID_HANDLE);
    // Diagnostics of the previous call go before this one can post its own.
    conn->ClearErrors();
    // A connect without an open session starts from the new data source's settings.
    if (!conn->IsSessionOpen())
        conn->ResetLoginSettings();
    const char* dsn_text = reinterpret_cast<const char*>(dsn);
    // Both names start out as the same data source, and a failed copy ends the call before any
    // login is tried.
    if (!conn->data_source_name.SetString(dsn_text, static_cast<int16_t>(dsn_length)) ||
        !conn->server_dsn.SetString(dsn_text, static_cast<int16_t>(dsn_length)) ||
        !conn->login_user.SetString(reinterpret_cast<const char*>(user), static_cast<int16_t>(user_length)))
        return TraceReturnCode(conn->PostMemoryError(__FILE__, __LINE__));
    // An empty user logs in as the data source's User.
    if (conn->login_user.Length() == 0 && conn->data_source_name.Length() != 0) {
        // Room for 31 characters and the NUL; "public" is the fallback when the section has no
        // User.
        char dsn_user[32];
        ReadDsnKey(conn->data_source_name.Text(), "User", "public", dsn_user, sizeof dsn_user);
        if (!conn->login_user.SetString(dsn_user))
            return TraceReturnCode(conn->PostMemoryError(__FILE__, __LINE__));
    }
    char secret[256];
    CopyPassword(password, password_length, secret, sizeof secret);
    const int32_t rc = conn->Connect(secret);
    // The result is held in rc so that the wipe happens whether the login worked or not.
    // explicit_bzero is used because a plain memset of a dying buffer may be optimised away.
    explicit_bzero(secret, sizeof secret);
    return TraceReturnCode(ConnectReturn(*conn, rc));
}

SQLRETURN ApiDisconnect(SQLHDBC connection) {
    dbg_printf('A', 2, "SQLDisconnect: hdbc=%p", connection);
    auto conn = Environments().FindConnection(connection);
    if (!conn)
        return TraceReturnCode(SQL_INVALID_HANDLE);
    conn->ClearErrors();
    const int32_t rc = conn->Disconnect();
    // Success and success with information pass through; any other result becomes SQL_ERROR.
    if (rc == SQL_SUCCESS || rc == SQL_SUCCESS_WITH_INFO)
        return TraceReturnCode(static_cast<SQLRETURN>(rc));
    return TraceReturnCode(SQL_ERROR);
}

} // namespace vrexdrv
