// The statement option messages and the defaults a new statement takes from its session.
#include "server/session/handlers.h"
#include "server/session/message_handlers.h"

namespace {

// Where an option lives in the session defaults and in a statement: one of the two member kinds.
struct OptionField {
    StatementOption option;
    // A record fills either the signed pair or the unsigned pair and leaves the other null. The
    // session and statement members must have the same signedness, because the helpers test only
    // one signed pointer to choose.
    int32_t SqlServer::*sessionSigned;
    uint32_t SqlServer::*sessionUnsigned;
    int32_t Statement::*statementSigned;
    uint32_t Statement::*statementUnsigned;
};

// A new option needs a record here: both the option messages and the defaults of new statements
// work from this table.
constexpr OptionField kOptions[] = {
    {StatementOption::Concurrency, &SqlServer::concurrencyDefault, nullptr, &Statement::concurrency, nullptr},
    {StatementOption::CursorType, &SqlServer::cursorTypeDefault, nullptr, &Statement::cursorType, nullptr},
    {StatementOption::MaxLength, nullptr, &SqlServer::maxLengthDefault, nullptr, &Statement::maxLength},
    {StatementOption::MaxRows, nullptr, &SqlServer::maxRowsDefault, nullptr, &Statement::maxRows},
    {StatementOption::Noscan, &SqlServer::noscanDefault, nullptr, &Statement::noscan, nullptr},
    {StatementOption::RetrieveData, &SqlServer::retrieveDataDefault, nullptr, &Statement::retrieveData,
     nullptr},
    {StatementOption::RowsetSize, nullptr, &SqlServer::rowsetSizeDefault, nullptr, &Statement::rowsetSize},
    {StatementOption::BookmarkUse, &SqlServer::bookmarkUseDefault, nullptr, &Statement::bookmarkUse, nullptr},
};

const OptionField& field_of(StatementOption option) {
    for (const OptionField& f : kOptions)
        if (f.option == option)
            return f;
    return kOptions[0]; // every option has a record
}

// The 64-bit value holds the full range of both member kinds and is cut to 32 bits here; -1 stored
// in an unsigned member becomes 4294967295.
void store(const OptionField& f, Statement& statement, int64_t value) {
    if (f.statementSigned)
        statement.*f.statementSigned = static_cast<int32_t>(value);
    else
        statement.*f.statementUnsigned = static_cast<uint32_t>(value);
}

int64_t session_default(const OptionField& f, const SqlServer& server) {
    // Both branches are widened before the choice. Mixing int32_t and uint32_t directly would turn
    // a signed -1 into 4294967295.
    return f.sessionSigned ? int64_t{server.*f.sessionSigned} : int64_t{server.*f.sessionUnsigned};
}

} // namespace

int16_t ExecuteStatementOption(SqlServer& server, StatementOption option, uint32_t statementId, int64_t value,
                               const char* handler) {
    const OptionField& f = field_of(option);
    // A statement's own id changes that statement alone; the session default stays as it was.
    if (statementId != SqlServerIdentifiers::SESSION_STATEMENT_ID) {
        Statement* statement = FindStatement(server, statementId, handler);
        if (!statement)
            return SqlServerIdentifiers::RETURN_ERROR;
        store(f, *statement, value);
        return SqlServerIdentifiers::RETURN_SUCCESS;
    }
    if (f.sessionSigned)
        server.*f.sessionSigned = static_cast<int32_t>(value);
    else
        server.*f.sessionUnsigned = static_cast<uint32_t>(value);
    // A session-wide setting also overwrites what existing statements had set for themselves.
    // First and Next share a position kept in the list, so the loop body must not walk the list
    // itself.
    for (Statement* statement = server.statements.First(); statement; statement = server.statements.Next())
        store(f, *statement, value);
    return SqlServerIdentifiers::RETURN_SUCCESS;
}

void CopyStatementDefaults(const SqlServer& server, Statement& statement) {
    for (const OptionField& f : kOptions)
        if (f.option != StatementOption::BookmarkUse)
            store(f, statement, session_default(f, server));
    // Bookmark use set for the session reaches the statements that exist at that moment, but one
    // allocated later still starts at 0.
    statement.bookmarkUse = 0;
}
