// Connection attributes: the connection's own (kept, sent to the server after login, or accepted
// and ignored) and, after login, the statement attributes a connection keeps as the default for
// the statements allocated on it later, sent to the server for the whole session (statement id 0).
#include <sqlext.h>

#include <algorithm>
#include <cstring>

#include "driver/base/odbc_level.h"
#include "driver/base/trace.h"
#include "driver/handles/connection.h"
#include "driver/options/statement_attributes.h"
#include "odbcproto/values.h"

namespace vrexdrv {

namespace {

enum class ConnectUse : uint8_t {
    Sent,         // kept (low 32 bits) and sent after login; read back
    LoginTimeout, // kept (clamped) before login, ignored after; read back
    Ignored,      // setting succeeds, reading writes nothing
    Catalog,      // the current catalog text
    QuietMode,    // a window handle, read back as its low 32 bits
};

struct ConnectAttrRecord {
    int32_t attribute;
    ConnectUse use;
    uint32_t Connection::*field;
    OptionSender send;
};

constexpr ConnectAttrRecord kConnectAttrs[] = {
    {SQL_ATTR_ACCESS_MODE, ConnectUse::Sent, &Connection::access_mode,
     SendOption<SetAccessModeMessage, AccessModeElement>},
    {SQL_ATTR_AUTOCOMMIT, ConnectUse::Sent, &Connection::autocommit,
     SendOption<SetAutocommitMessage, AutocommitModeElement>},
    {SQL_ATTR_LOGIN_TIMEOUT, ConnectUse::LoginTimeout, &Connection::login_timeout, nullptr},
    {SQL_ATTR_TRACE, ConnectUse::Ignored, nullptr, nullptr},
    {SQL_ATTR_TRACEFILE, ConnectUse::Ignored, nullptr, nullptr},
    {SQL_ATTR_TXN_ISOLATION, ConnectUse::Sent, &Connection::transaction_isolation,
     SendOption<SetTransactionIsolationMessage, TransactionIsolationLevelElement>},
    {SQL_ATTR_CURRENT_CATALOG, ConnectUse::Catalog, nullptr, nullptr},
    {SQL_ATTR_ODBC_CURSORS, ConnectUse::Ignored, nullptr, nullptr},
    {SQL_ATTR_QUIET_MODE, ConnectUse::QuietMode, nullptr, nullptr},
    {SQL_ATTR_ENLIST_IN_DTC, ConnectUse::Ignored, nullptr, nullptr},
};

const ConnectAttrRecord* find_connect_attr(int32_t attribute) {
    for (const auto& r : kConnectAttrs)
        if (r.attribute == attribute)
            return &r;
    return nullptr;
}

void trace_autocommit(int32_t attribute, uint32_t mode) {
    if (attribute == SQL_ATTR_AUTOCOMMIT && kLevel.autocommit_before_login)
        dbg_printf('A', 2, "    AUTOCOMMIT=%u", mode);
}

} // namespace

SQLRETURN Connection::SetConnectAttr(SQLINTEGER attribute, SQLULEN value) {
    if (!IsLoggedIn()) {
        // Before login only what the login itself uses is kept; autocommit off is sent by the login
        // of a level that takes it then.
        if (attribute == SQL_ATTR_LOGIN_TIMEOUT) {
            login_timeout = TakeValue(TakeAs::Clamped, value);
            return SQL_SUCCESS;
        }
        if (attribute == SQL_ATTR_ASYNC_ENABLE && kLevel.autocommit_before_login)
            return SQL_SUCCESS;
        if (attribute == SQL_ATTR_AUTOCOMMIT && kLevel.autocommit_before_login) {
            autocommit = TakeValue(TakeAs::Low32, value);
            trace_autocommit(attribute, autocommit);
            return SQL_SUCCESS;
        }
        return VREX_POST_DIAG(*this, SQL_ERROR, Diag::ConnectionNotOpen);
    }
    if (attribute >= 0 && attribute <= kLastStatementDefault) {
        const StatementAttrRecord& r = *FindStatementAttr(attribute);
        if (r.set_refusal != Diag::Count)
            return VREX_POST_DIAG(*this, SQL_ERROR, r.set_refusal);
        if (r.field == nullptr)
            return SQL_SUCCESS;
        const uint32_t kept = TakeValue(r.take, value);
        if (r.send == nullptr) {
            statement_defaults.*r.field = kept;
            return SQL_SUCCESS;
        }
        return SendAndKeep(*this, session, 0, statement_defaults.*r.field, kept, r.send);
    }
    const ConnectAttrRecord* r = find_connect_attr(attribute);
    if (r == nullptr)
        return VREX_POST_DIAG(*this, SQL_ERROR, Diag::ConnectOptionNotSupported);
    switch (r->use) {
    case ConnectUse::Sent: {
        const uint32_t kept = TakeValue(TakeAs::Low32, value);
        trace_autocommit(attribute, kept);
        return SendAndKeep(*this, session, 0, this->*r->field, kept, r->send);
    }
    case ConnectUse::Catalog:
        if (!current_catalog.SetString(reinterpret_cast<const char*>(value)))
            return PostMemoryError(__FILE__, __LINE__);
        return SQL_SUCCESS;
    case ConnectUse::QuietMode:
        quiet_mode_window = value;
        return SQL_SUCCESS;
    case ConnectUse::LoginTimeout: // the login is over: nothing left to time
    case ConnectUse::Ignored:
        return SQL_SUCCESS;
    }
    return SQL_SUCCESS;
}

SQLRETURN Connection::GetConnectAttr(SQLINTEGER attribute, SQLPOINTER value, SQLINTEGER buffer_length) {
    const ConnectAttrRecord* r = find_connect_attr(attribute);
    if (r == nullptr)
        return VREX_POST_DIAG(*this, SQL_ERROR, Diag::ConnectOptionNotSupported);
    uint32_t number = 0;
    switch (r->use) {
    case ConnectUse::Sent:
    case ConnectUse::LoginTimeout:
        number = this->*r->field;
        break;
    case ConnectUse::QuietMode:
        number = static_cast<uint32_t>(quiet_mode_window);
        break;
    case ConnectUse::Catalog:
        // Cut to the caller's buffer, whose last byte is then the terminator.
        if (value != nullptr && buffer_length > 0) {
            const char* text = CurrentQualifier();
            const size_t n = std::min(std::strlen(text), static_cast<size_t>(buffer_length) - 1);
            std::memcpy(value, text, n);
            static_cast<char*>(value)[n] = '\0';
        }
        return SQL_SUCCESS;
    case ConnectUse::Ignored:
        return SQL_SUCCESS;
    }
    if (value != nullptr)
        std::memcpy(value, &number, sizeof number);
    return SQL_SUCCESS;
}

int32_t Connection::SetAutocommit(uint32_t mode) {
    int32_t kind = FK_COMMUNICATION;
    const int32_t code = SendOption<SetAutocommitMessage, AutocommitModeElement>(session, 0, mode, kind);
    const int32_t rc = HandleMessageError(code, kind);
    if (kind != FK_REPLY || code != odbcproto::RC_ERROR || mode != SQL_AUTOCOMMIT_OFF)
        return rc;
    // The server refused it (its databases offer no transactions): the session goes on committing
    // each statement, and the login says so beside the server's reason.
    autocommit = SQL_AUTOCOMMIT_ON;
    return VREX_POST_DIAG(*this, SQL_SUCCESS_WITH_INFO, Diag::OptionValueChanged);
}

const char* Connection::CurrentQualifier() const {
    if (current_catalog.Length() > 0)
        return current_catalog.Text();
    return default_qualifier ? default_qualifier.get() : "";
}

} // namespace vrexdrv
