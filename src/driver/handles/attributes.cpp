// Connection attributes as far as a connection that has not logged in keeps them.
#include <sqlext.h>

#include <cstring>

#include "driver/base/trace.h"
#include "driver/handles/connection.h"

namespace vrexdrv {

namespace {

uint32_t clamped(SQLULEN value) {
    return value > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<uint32_t>(value);
}

} // namespace

SQLRETURN Connection::SetConnectAttr(SQLINTEGER attribute, SQLULEN value) {
    // Until attributes travel to the server, a logged-in connection keeps what it logged in with.
    if (IsLoggedIn())
        return VREX_POST_DIAG(*this, SQL_ERROR, Diag::ConnectOptionNotSupported);
    switch (attribute) {
    case SQL_ATTR_ASYNC_ENABLE:
        return SQL_SUCCESS;
    case SQL_ATTR_AUTOCOMMIT:
        autocommit = static_cast<uint32_t>(value);
        dbg_printf('A', 2, "    AUTOCOMMIT=%u", autocommit);
        return SQL_SUCCESS;
    case SQL_ATTR_LOGIN_TIMEOUT:
        login_timeout = clamped(value);
        return SQL_SUCCESS;
    default:
        return VREX_POST_DIAG(*this, SQL_ERROR, Diag::ConnectionNotOpen);
    }
}

SQLRETURN Connection::GetConnectAttr(SQLINTEGER attribute, SQLPOINTER value, SQLINTEGER) {
    uint32_t stored;
    switch (attribute) {
    case SQL_ATTR_AUTOCOMMIT:
        stored = autocommit;
        break;
    case SQL_ATTR_LOGIN_TIMEOUT:
        stored = login_timeout;
        break;
    default:
        return VREX_POST_DIAG(*this, SQL_ERROR,
                              IsLoggedIn() ? Diag::ConnectOptionNotSupported : Diag::ConnectionNotOpen);
    }
    if (value)
        std::memcpy(value, &stored, sizeof stored);
    return SQL_SUCCESS;
}

} // namespace vrexdrv
