// Handle allocation and release, transactions and cursors as far as they exist yet, and the
// environment and connection attributes.
#include "driver/handles/entry.h"

#include <sqlext.h>

#include <atomic>
#include <cstdint>
#include <cstring>
#include <mutex>

#include "driver/base/trace.h"
#include "driver/handles/alloc.h"
#include "driver/handles/registry.h"
#include "driver/session/enc_layer.h"
#include "driver/stmt/stmt_alloc.h"

namespace vrexdrv {

namespace {

std::once_flag g_set_up;

SQLRETURN set_env_attr(Environment& env, SQLINTEGER attribute, SQLULEN value) {
    switch (attribute) {
    case SQL_ATTR_ODBC_VERSION: {
        dbg_printf('A', 2, " SQL_ATTR_ODBC_VERSION: %u", static_cast<unsigned>(value));
        const int32_t before = env.odbc_version;
        env.odbc_version = kLevel.env_version;
        env.application_odbc2.store(value == SQL_OV_ODBC2);
        if (value == static_cast<SQLULEN>(before))
            return SQL_SUCCESS;
        return VREX_POST_DIAG(env, SQL_SUCCESS_WITH_INFO, Diag::OptionValueChanged);
    }
    case SQL_ATTR_OUTPUT_NTS:
        if (value == SQL_TRUE)
            return SQL_SUCCESS;
        return VREX_POST_DIAG(env, SQL_SUCCESS_WITH_INFO, Diag::OptionValueChanged);
    default:
        return VREX_POST_DIAG(env, SQL_ERROR, Diag::InvalidOption);
    }
}

} // namespace

// The per-process set-up: the trace first (so what follows can trace), then the crypto layer (a
// failure leaves plain sessions usable and is traced by the layer), then the handle registry. The
// registry is built here, after the trace's state, so that it is destroyed before it at unload: its
// destructor deletes every environment left, which closes their sessions and wipes their passwords.
std::atomic<bool> entry_detail::g_set_up_done{false};

void entry_detail::SetUp() {
    std::call_once(g_set_up, [] {
        dbg_init();
        enc::vrex_enc__init();
        Environments();
    });
    g_set_up_done.store(true, std::memory_order_release);
}

SQLRETURN ApiAllocHandle(SQLSMALLINT type, SQLHANDLE input, SQLHANDLE* output) {
    dbg_printf('A', 2, "SQLAllocHandle: HandleType=%d", type);
    if (!output)
        return TraceReturnCode(SQL_ERROR);
    switch (type) {
    case SQL_HANDLE_ENV:
        return TraceReturnCode(vrex_AllocEnv(output));
    case SQL_HANDLE_DBC:
        return TraceReturnCode(vrex_AllocConnect(input, output));
    case SQL_HANDLE_STMT:
        return TraceReturnCode(vrex_AllocStmt(input, output));
    default:
        // Descriptors are never allocated by the application.
        return TraceReturnCode(SQL_ERROR);
    }
}

SQLRETURN ApiFreeHandle(SQLSMALLINT type, SQLHANDLE handle) {
    dbg_printf('A', 2, "SQLFreeHandle: HandleType=%d Handle=%p", type, handle);
    switch (type) {
    case SQL_HANDLE_ENV:
        return TraceReturnCode(vrex_FreeEnv(handle));
    case SQL_HANDLE_DBC:
        return TraceReturnCode(vrex_FreeConnect(handle));
    case SQL_HANDLE_STMT:
        return TraceReturnCode(vrex_FreeStmt(handle, SQL_DROP));
    default:
        return TraceReturnCode(SQL_ERROR);
    }
}

SQLRETURN ApiCloseCursor(SQLHSTMT statement) {
    dbg_printf('A', 2, "SQLCloseCursor: Handle=%p", statement);
    return TraceReturnCode(vrex_FreeStmt(statement, SQL_CLOSE));
}

SQLRETURN ApiGetEnvAttr(SQLHENV environment, SQLINTEGER attribute, SQLPOINTER value, SQLINTEGER,
                        SQLINTEGER*) {
    dbg_printf('A', 2, "SQLGetEnvAttr: Handle=%p Attribute=%d", environment, static_cast<int>(attribute));
    auto env = Environments().FindEnvironment(environment);
    if (!env)
        return TraceReturnCode(SQL_INVALID_HANDLE);
    env->ClearErrors();
    int32_t answer;
    if (attribute == SQL_ATTR_ODBC_VERSION)
        answer = env->odbc_version > 2 ? SQL_OV_ODBC3 : SQL_OV_ODBC2;
    else if (attribute == SQL_ATTR_OUTPUT_NTS)
        answer = SQL_TRUE;
    else
        return TraceReturnCode(SQL_ERROR);
    if (value)
        std::memcpy(value, &answer, sizeof answer);
    return TraceReturnCode(SQL_SUCCESS);
}

SQLRETURN ApiSetEnvAttr(SQLHENV environment, SQLINTEGER attribute, SQLPOINTER value, SQLINTEGER) {
    dbg_printf('A', 2, "SQLSetEnvAttr: Handle=%p, Attribute=%u", environment,
               static_cast<unsigned>(attribute));
    auto env = Environments().FindEnvironment(environment);
    if (!env)
        return TraceReturnCode(SQL_INVALID_HANDLE);
    env->ClearErrors();
    return TraceReturnCode(set_env_attr(*env, attribute, reinterpret_cast<SQLULEN>(value)));
}

SQLRETURN ApiGetConnectAttr(SQLHDBC connection, SQLINTEGER attribute, SQLPOINTER value,
                            SQLINTEGER buffer_length, SQLINTEGER* length) {
    dbg_printf('A', 2, "SQLGetConnectAttr: ConnectionHandle=%p, Attribute=%d", connection,
               static_cast<int>(attribute));
    auto conn = Environments().FindConnection(connection);
    if (!conn)
        return TraceReturnCode(SQL_INVALID_HANDLE);
    conn->ClearErrors();
    const SQLRETURN rc = conn->GetConnectAttr(attribute, value, buffer_length);
    if (length) {
        // The catalog's length is that of the text returned; without a buffer, of the whole text.
        *length = 0;
        if (rc == SQL_SUCCESS && attribute == SQL_ATTR_CURRENT_CATALOG)
            *length = static_cast<SQLINTEGER>(std::strlen(value != nullptr && buffer_length > 0
                                                              ? static_cast<const char*>(value)
                                                              : conn->CurrentQualifier()));
    }
    return TraceReturnCode(rc);
}

SQLRETURN ApiSetConnectAttr(SQLHDBC connection, SQLINTEGER attribute, SQLPOINTER value, SQLINTEGER) {
    dbg_printf('A', 2, "SQLSetConnectAttr: hdbc=%p, Attribute=%u", connection,
               static_cast<unsigned>(attribute));
    auto conn = Environments().FindConnection(connection);
    if (!conn)
        return TraceReturnCode(SQL_INVALID_HANDLE);
    conn->ClearErrors();
    return TraceReturnCode(conn->SetConnectAttr(attribute, reinterpret_cast<SQLULEN>(value)));
}

} // namespace vrexdrv
