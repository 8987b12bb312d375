// The session-level handlers: statement allocation, connect and disconnect, the connection options,
// transactions and properties.
#include <string_view>

#include "engine/vrex.h"
#include "server/config/tmp_dsn.h"
#include "server/process/child_link.h"
#include "server/proto/cql_error.h"
#include "server/proto/message_session.h"
#include "server/session/handlers.h"
#include "server/session/login_refusal.h"
#include "server/session/vrex_binding.h"

namespace {

constexpr int32_t kAccessModeReadOnly = 1;
constexpr int32_t kAutocommitOn = 1;
constexpr int32_t kCommit = 0;
constexpr int32_t kRollback = 1;

// The lengths of the native types a driver needs after login, in the order the driver reads them.
constexpr int16_t kNativeLengths[NativeLengthValuesElement::kCount] = {8,  1, 6, 10, 8,  8, 4,
                                                                       10, 4, 2, 6,  16, 1};

std::string_view view_of(const MessageStringElement& e) {
    return std::string_view(TextOf(e), e.value.Length());
}

// The result of a session operation (1 done, 0 failed): a failure queues the pending error onto
// the list.
int16_t session_return_code(int result, ErrorDataList& list) {
    if (result != 0)
        return SqlServerIdentifiers::RETURN_SUCCESS;
    SqlAbstractMessage::QueueError(list);
    return SqlServerIdentifiers::RETURN_ERROR;
}

} // namespace

bool AllocStmtMessage::ServerExecute(SqlServer& server) {
    std::unique_ptr<Statement> statement = alloc_new<Statement>();
    if (!statement) {
        QUEUE_OWN_ERROR(server.errors, ERR_MEMORY_ALLOCATION, "S1001", "memory allocation failure");
        SetReturnCode(RETURN_ERROR);
        return true;
    }
    CopyStatementDefaults(server, *statement);
    statementId->value = statement->ListId();
    server.statements.Append(std::move(statement));
    return true;
}

bool ConnectMessage::ServerExecute(SqlServer& server) {
    server.errors.Clear();
    const char* dsn = TextOf(*dataSource);
    if (server.HasFlag(SqlServer::FLAG_A03) && !IsTmpDsnName(dsn)) {
        vrex_set_audit("dsn", dsn, 11);
        if (!userName->value.IsEmpty())
            vrex_set_audit("login", TextOf(*userName), 12);
    }
    const int connected = Vrex::Connect(view_of(*dataSource), view_of(*userName), view_of(*password),
                                        server.HasFlag(SqlServer::FLAG_SECURE));
    if (connected == 0) {
        const char* reason = CqlError::Pending().Message().Data();
        login_refused(view_of(*userName), server.peerAddress, view_of(*dataSource),
                      reason != nullptr ? reason : "");
    }
    SetReturnCode(session_return_code(connected, server.errors));
    if (connected == 0)
        return true;
    server.flags |= SqlServer::FLAG_LOGGED_IN;
    // The status page shows the session's user from now on (nothing to do without a listener).
    register_login(Vrex::LoginName().c_str());
    version->value = "A.04.20";
    std::copy(std::begin(kNativeLengths), std::end(kNativeLengths), nativeLengths->values);
    return true;
}

bool DisconnectMessage::ServerExecute(SqlServer& server) {
    server.errors.Clear();
    // Any open level is a pending transaction, not only the outermost.
    if (server.TransactionActive() > 0) {
        QUEUE_OWN_ERROR(server.errors, 1038, "25000", "disconnect called with pending transaction");
        SetReturnCode(RETURN_ERROR);
        return true;
    }
    server.errors.Clear();
    SetReturnCode(session_return_code(Vrex::Disconnect(), server.errors));
    server.flags |= SqlServer::FLAG_END_OF_SESSION;
    return true;
}

bool SetAccessModeMessage::ServerExecute(SqlServer& server) {
    if (accessMode->value != kAccessModeReadOnly) {
        QUEUE_OWN_ERROR(server.errors, 1067, "S1C00", "Vrex does not operate in read/write mode");
        SetReturnCode(RETURN_ERROR);
        return true;
    }
    server.flags |= SqlServer::FLAG_READ_ONLY;
    return true;
}

bool SetAutocommitMessage::ServerExecute(SqlServer& server) {
    if (autocommitMode->value == kAutocommitOn)
        server.AutocommitOn();
    else
        server.AutocommitOff();
    return true;
}

bool SetTransactionIsolationMessage::ServerExecute(SqlServer& server) {
    server.isolationLevel = level->value;
    return true;
}

bool TransactMessage::ServerExecute(SqlServer& server) {
    const int32_t type = transactionType->value;
    if (type != kCommit && type != kRollback) {
        QUEUE_OWN_ERROR(server.errors, 1068, "S1C00", "Transaction type not supported");
        SetReturnCode(RETURN_ERROR);
        return true;
    }
    // A database that fails to commit or roll back ends the process through the engine's panic; a
    // result comes back only for a refusal such as no database being open.
    const int result = type == kCommit ? vrex_tx_commit() : vrex_tx_rollback();
    if (result == 0)
        return true;
    Vrex::MapError(result);
    SqlAbstractMessage::QueueError(server.errors);
    SetReturnCode(RETURN_ERROR);
    return true;
}

bool GetPropMessage::ServerExecute(SqlServer& server) {
    if (statementId->value == SESSION_STATEMENT_ID) {
        SetReturnCode(session_return_code(server.GetProp(*propName, *propValue), server.errors));
        return true;
    }
    RunOnStatement(*this, server, statementId->value,
                   [&](Statement& statement) { return statement.GetProp(*propName, *propValue); });
    return true;
}

bool SetPropMessage::ServerExecute(SqlServer& server) {
    if (statementId->value == SESSION_STATEMENT_ID) {
        SetReturnCode(session_return_code(server.SetProp(*propName, *propValue), server.errors));
        return true;
    }
    RunOnStatement(*this, server, statementId->value,
                   [&](Statement& statement) { return statement.SetProp(*propName, *propValue); });
    return true;
}
