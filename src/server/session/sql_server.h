// SqlServer: the state of one client session that every message handler receives: the statement
// defaults a new statement copies, the session's diagnostics and statements, the isolation level
// and the session flags; and the session-level property and transaction operations.
//
// Threads: one session per process, used by one thread.
#pragma once

#include <cstdint>
#include <string>

#include "server/proto/lists.h"
#include "server/session/error_data.h"

class MessageStringElement;
class Statement;

// The session's statements, in the order they were allocated.
class StatementList : public TypedXList<Statement> {};

class SqlServer {
  public:
    // Session flag bits.
    static constexpr uint32_t FLAG_AUTOCOMMIT = 1;
    static constexpr uint32_t FLAG_END_OF_SESSION = 2;
    static constexpr uint32_t FLAG_READ_ONLY = 4;
    static constexpr uint32_t FLAG_SECURE = 8;
    static constexpr uint32_t FLAG_A03 = 16;
    // Set by the first successful connect: from then on requests may be as large as a frame allows.
    static constexpr uint32_t FLAG_LOGGED_IN = 32;
    // Set with FLAG_END_OF_SESSION when the client went away while its login waited: no reply.
    static constexpr uint32_t FLAG_CLIENT_GONE = 64;

    SqlServer() = default;
    SqlServer(const SqlServer&) = delete;
    SqlServer& operator=(const SqlServer&) = delete;

    // Trace the request (never a property value) and forward to the engine binding: 1 done, 0 error
    // recorded.
    int GetProp(const MessageStringElement& name, MessageStringElement& value);
    int SetProp(const MessageStringElement& name, const MessageStringElement& value);
    // Commits (true) or rolls back every open level of the session's transaction, the outermost
    // last. 0, or the engine's failure of the level that failed.
    int EndTransaction(bool commit);
    // Autocommit on; switched on from off, the open transaction is committed first. 0, or the
    // commit's failure (the engine's result, the mode unchanged).
    int AutocommitOn();
    // Autocommit off. 0, or the engine's refusal when the session's databases offer no
    // transactions (the mode unchanged).
    int AutocommitOff();
    // The engine's transaction nesting level (0 none).
    int TransactionActive() const;

    bool HasFlag(uint32_t bit) const { return (flags & bit) != 0; }

    int32_t bookmarkUseDefault = 0;
    int32_t concurrencyDefault = 1; // read only
    int32_t cursorTypeDefault = 0;  // forward only
    ErrorDataList errors;
    uint32_t maxLengthDefault = 0;
    uint32_t maxRowsDefault = 0;
    int32_t noscanDefault = 0;
    int32_t retrieveDataDefault = 1;
    uint32_t rowsetSizeDefault = 1;
    StatementList statements;
    int32_t isolationLevel = 8; // serializable
    uint32_t flags = FLAG_AUTOCOMMIT | FLAG_READ_ONLY;
    // The client's numeric address, for the log line of a failed login.
    std::string peerAddress;
    // The client's connection, watched for the client going away while a login waits (-1: none).
    int clientSocket = -1;
};
