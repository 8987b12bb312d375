// The session-level handlers: statement allocation, connect and disconnect, the connection options,
// transactions and properties.
#include <string>
#include <string_view>

#include "engine/vrex.h"
#include "server/config/tmp_dsn.h"
#include "server/process/child_link.h"
#include "server/proto/cql_error.h"
#include "server/session/handlers.h"
#include "server/session/login_attempt.h"
#include "server/session/login_refusal.h"
#include "server/session/message_handlers.h"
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
    QueueError(list);
    return SqlServerIdentifiers::RETURN_ERROR;
}

// The result of an engine transaction call (0 done): a failure queues the engine's error.
int16_t transaction_return_code(int result, ErrorDataList& list) {
    if (result == 0)
        return SqlServerIdentifiers::RETURN_SUCCESS;
    Vrex::MapError(result);
    QueueError(list);
    return SqlServerIdentifiers::RETURN_ERROR;
}

LoginChecked checked_of(Vrex::Credentials credentials) {
    switch (credentials) {
    case Vrex::Credentials::Right:
        return LoginChecked::Right;
    case Vrex::Credentials::Wrong:
        return LoginChecked::Wrong;
    case Vrex::Credentials::Unchecked:
        break;
    }
    return LoginChecked::Unchecked;
}

} // namespace

bool ServerExecute(AllocStmtMessage& m, SqlServer& server) {
    std::unique_ptr<Statement> statement = alloc_new<Statement>();
    if (!statement) {
        QUEUE_OWN_ERROR(server.errors, ErrorConstants::ERR_MEMORY_ALLOCATION, "S1001",
                        "memory allocation failure");
        m.SetReturnCode(SqlServerIdentifiers::RETURN_ERROR);
        return true;
    }
    CopyStatementDefaults(server, *statement);
    m.statementId->value = statement->ListId();
    server.statements.Append(std::move(statement));
    return true;
}

bool ServerExecute(ConnectMessage& m, SqlServer& server) {
    server.errors.Clear();
    const char* dsn = TextOf(*m.dataSource);
    if (server.HasFlag(SqlServer::FLAG_A03) && !IsTmpDsnName(dsn)) {
        vrex_set_audit("dsn", dsn, 11);
        if (!m.userName->value.IsEmpty())
            vrex_set_audit("login", TextOf(*m.userName), 12);
    }
    // The throttle's delay comes before the credentials are looked at: a right password is
    // answered no sooner than a wrong one.
    const std::string user(view_of(*m.userName));
    int retry_seconds = 0;
    const LoginTurn turn = login_attempt_turn(server.peerAddress, user, server.clientSocket, &retry_seconds);
    if (turn == LoginTurn::ClientGone) {
        server.flags |= SqlServer::FLAG_END_OF_SESSION | SqlServer::FLAG_CLIENT_GONE;
        return true;
    }
    int connected = 0;
    std::string throttled;
    if (turn == LoginTurn::Refused) {
        throttled = login_throttled_text(retry_seconds);
        CqlError::Pending().SetMessage("08004", throttled.c_str(), __FILE__, __LINE__);
    } else {
        connected = Vrex::Connect(view_of(*m.dataSource), user, view_of(*m.password),
                                  server.HasFlag(SqlServer::FLAG_SECURE));
    }
    if (turn == LoginTurn::Check)
        login_attempt_checked(server.peerAddress, user, checked_of(Vrex::LastCredentials()));
    if (connected == 0)
        login_refused(user, server.peerAddress, view_of(*m.dataSource),
                      turn == LoginTurn::Refused ? throttled : Vrex::RefusalForLog());
    m.SetReturnCode(session_return_code(connected, server.errors));
    if (connected == 0)
        return true;
    server.flags |= SqlServer::FLAG_LOGGED_IN;
    // The status page shows the session's user from now on (nothing to do without a listener).
    register_login(Vrex::LoginName().c_str());
    m.version->value = "A.04.20";
    std::copy(std::begin(kNativeLengths), std::end(kNativeLengths), m.nativeLengths->values);
    return true;
}

bool ServerExecute(DisconnectMessage& m, SqlServer& server) {
    server.errors.Clear();
    // Any open level is a pending transaction, not only the outermost.
    if (server.TransactionActive() > 0) {
        QUEUE_OWN_ERROR(server.errors, 1038, "25000", "disconnect called with pending transaction");
        m.SetReturnCode(SqlServerIdentifiers::RETURN_ERROR);
        return true;
    }
    server.errors.Clear();
    m.SetReturnCode(session_return_code(Vrex::Disconnect(), server.errors));
    server.flags |= SqlServer::FLAG_END_OF_SESSION;
    return true;
}

bool ServerExecute(SetAccessModeMessage& m, SqlServer& server) {
    if (m.accessMode->value != kAccessModeReadOnly) {
        QUEUE_OWN_ERROR(server.errors, 1067, "S1C00", "Vrex does not operate in read/write mode");
        m.SetReturnCode(SqlServerIdentifiers::RETURN_ERROR);
        return true;
    }
    server.flags |= SqlServer::FLAG_READ_ONLY;
    return true;
}

bool ServerExecute(SetAutocommitMessage& m, SqlServer& server) {
    const bool on = m.autocommitMode->value == kAutocommitOn;
    m.SetReturnCode(
        transaction_return_code(on ? server.AutocommitOn() : server.AutocommitOff(), server.errors));
    return true;
}

bool ServerExecute(SetTransactionIsolationMessage& m, SqlServer& server) {
    // Where no open database offers transactions each change is kept at once: there is no
    // isolation to choose, and the drivers answer a default level of 0.
    if ((server.flags & SqlServer::FLAG_LOGGED_IN) != 0 && vrex_tx_capable() == 0) {
        QUEUE_OWN_ERROR(server.errors, 1073, "S1C00",
                        "The data source offers no transactions: it has no isolation level to set");
        m.SetReturnCode(SqlServerIdentifiers::RETURN_ERROR);
        return true;
    }
    server.isolationLevel = m.level->value;
    return true;
}

bool ServerExecute(TransactMessage& m, SqlServer& server) {
    const int32_t type = m.transactionType->value;
    if (type != kCommit && type != kRollback) {
        QUEUE_OWN_ERROR(server.errors, 1068, "S1C00", "Transaction type not supported");
        m.SetReturnCode(SqlServerIdentifiers::RETURN_ERROR);
        return true;
    }
    // A database that fails to commit or roll back ends the process through the engine's panic; a
    // result comes back only for a refusal such as no database being open.
    m.SetReturnCode(transaction_return_code(server.EndTransaction(type == kCommit), server.errors));
    return true;
}

bool ServerExecute(GetPropMessage& m, SqlServer& server) {
    if (m.statementId->value == SqlServerIdentifiers::SESSION_STATEMENT_ID) {
        m.SetReturnCode(session_return_code(server.GetProp(*m.propName, *m.propValue), server.errors));
        return true;
    }
    RunOnStatement(m, server, m.statementId->value,
                   [&](Statement& statement) { return statement.GetProp(*m.propName, *m.propValue); });
    return true;
}

bool ServerExecute(SetPropMessage& m, SqlServer& server) {
    if (m.statementId->value == SqlServerIdentifiers::SESSION_STATEMENT_ID) {
        m.SetReturnCode(session_return_code(server.SetProp(*m.propName, *m.propValue), server.errors));
        return true;
    }
    RunOnStatement(m, server, m.statementId->value,
                   [&](Statement& statement) { return statement.SetProp(*m.propName, *m.propValue); });
    return true;
}
