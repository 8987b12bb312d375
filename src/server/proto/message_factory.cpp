// The message factory: one record per message id that has a class (see message.h).
#include "common/alloc_seam.h"
#include "common/gdebug.h"
#include "server/proto/message.h"
#include "server/proto/message_catalog.h"
#include "server/proto/message_options.h"
#include "server/proto/message_session.h"
#include "server/proto/message_statement.h"

namespace {

using Make = std::unique_ptr<SqlAbstractMessage> (*)();

// Turns a message id into an object through a constant table of ids, handler names and constructor
// functions. CreateObject looks up the id, then either takes the spare message or calls the
// record's function, and hands out only fully built messages. Recycle feeds the spare slot after a
// reply, so a repeated request can skip building its element lists. This template gives all
// classes one function signature, which lets the table store them as plain pointers.
template <class M> std::unique_ptr<SqlAbstractMessage> make() {
    return alloc_new<M>();
}

struct MessageClass {
    int id;
    // A string literal, so HandlerName can return it without copying or ownership.
    const char* handler;
    Make make;
};

using namespace odbcproto;

// Row order does not affect the result, but an id may appear only once, since the lookup stops at
// the first match. The id must also equal the class's MessageType, because the spare is matched by
// MessageType and a new object by this column.
constexpr MessageClass kClasses[] = {
    {MSG_ALLOC_STMT, "AllocStmtMessage::ServerExecute", make<AllocStmtMessage>},
    {MSG_COLUMNS, "ODBCColumnsMessage::ServerExecute", make<ODBCColumnsMessage>},
    {MSG_CONNECT, "ConnectMessage::ServerExecute", make<ConnectMessage>},
    {MSG_DISCONNECT, "DisconnectMessage::ServerExecute", make<DisconnectMessage>},
    {MSG_ERROR, "ErrorMessage::ServerExecute", make<ErrorMessage>},
    {MSG_EXEC_DIRECT, "ExecDirectMessage::ServerExecute", make<ExecDirectMessage>},
    {MSG_EXECUTE, "ExecuteMessage::ServerExecute", make<ExecuteMessage>},
    {MSG_FETCH, "FetchMessage::ServerExecute", make<FetchMessage>},
    {MSG_FOREIGN_KEYS, "ForeignKeysMessage::ServerExecute", make<ForeignKeysMessage>},
    {MSG_FREE_STMT, "FreeStmtMessage::ServerExecute", make<FreeStmtMessage>},
    {MSG_GET_CURSOR_NAME, "GetCursorNameMessage::ServerExecute", make<GetCursorNameMessage>},
    {MSG_GET_DATA, "GetDataMessage::ServerExecute", make<GetDataMessage>},
    {MSG_GET_ROW_NUMBER, "GetRowNumberMessage::ServerExecute", make<GetRowNumberMessage>},
    {MSG_GET_TYPE_INFO, "GetTypeInfoMessage::ServerExecute", make<GetTypeInfoMessage>},
    {MSG_PREPARE, "PrepareMessage::ServerExecute", make<PrepareMessage>},
    {MSG_PRIMARY_KEYS, "PrimaryKeysMessage::ServerExecute", make<PrimaryKeysMessage>},
    {MSG_ROW_COUNT, "RowCountMessage::ServerExecute", make<RowCountMessage>},
    {MSG_SET_ACCESS_MODE, "SetAccessModeMessage::ServerExecute", make<SetAccessModeMessage>},
    {MSG_SET_AUTOCOMMIT, "SetAutocommitMessage::ServerExecute", make<SetAutocommitMessage>},
    {MSG_SET_CURSOR_CONCURRENCY, "SetCursorConcurrencyMessage::ServerExecute",
     make<SetCursorConcurrencyMessage>},
    {MSG_SET_CURSOR_NAME, "SetCursorNameMessage::ServerExecute", make<SetCursorNameMessage>},
    {MSG_SET_CURSOR_TYPE, "SetCursorTypeMessage::ServerExecute", make<SetCursorTypeMessage>},
    {MSG_SET_MAX_LENGTH, "SetMaxLengthMessage::ServerExecute", make<SetMaxLengthMessage>},
    {MSG_SET_MAX_ROWS, "SetMaxRowsMessage::ServerExecute", make<SetMaxRowsMessage>},
    {MSG_SET_NOSCAN_OPTION, "SetNoscanOptionMessage::ServerExecute", make<SetNoscanOptionMessage>},
    {MSG_SET_RETRIEVE_DATA, "SetRetrieveDataMessage::ServerExecute", make<SetRetrieveDataMessage>},
    {MSG_SET_ROWSET_SIZE, "SetRowsetSizeMessage::ServerExecute", make<SetRowsetSizeMessage>},
    {MSG_SET_TRANSACTION_ISOLATION, "SetTransactionIsolationMessage::ServerExecute",
     make<SetTransactionIsolationMessage>},
    {MSG_SET_USE_BOOKMARKS, "SetUseBookmarksMessage::ServerExecute", make<SetUseBookmarksMessage>},
    {MSG_SPECIAL_COLUMNS, "SpecialColumnsMessage::ServerExecute", make<SpecialColumnsMessage>},
    {MSG_STATISTICS, "StatisticsMessage::ServerExecute", make<StatisticsMessage>},
    {MSG_TABLE_PRIVILEGES, "TablePrivilegesMessage::ServerExecute", make<TablePrivilegesMessage>},
    {MSG_TABLES, "TablesMessage::ServerExecute", make<TablesMessage>},
    {MSG_TRANSACT, "TransactMessage::ServerExecute", make<TransactMessage>},
    {MSG_GET_PROP, "GetPropMessage::ServerExecute", make<GetPropMessage>},
    {MSG_SET_PROP, "SetPropMessage::ServerExecute", make<SetPropMessage>},
    {MSG_BULK_FETCH, "BulkFetchMessage::ServerExecute", make<BulkFetchMessage>},
};

// The message kept by Recycle for the next request of its id (one session per process).
std::unique_ptr<SqlAbstractMessage> g_spare;

// The result points into the constant table, so it stays valid for the life of the process; null
// means the id has no record.
const MessageClass* find_class(int id) {
    for (const MessageClass& c : kClasses)
        if (c.id == id)
            return &c;
    return nullptr;
}

} // namespace

const char* SqlAbstractMessage::HandlerName(int id) {
    const MessageClass* c = find_class(id);
    return c ? c->handler : "";
}

void SqlAbstractMessage::Recycle(std::unique_ptr<SqlAbstractMessage> done) {
    // ForgetReply is false unless a class overrides it. On this return the parameter's destructor
    // deletes the message, and a spare kept earlier stays in place.
    if (!done || !done->ForgetReply())
        return;
    // The return code element is private to the base class, so it is reset here; otherwise the
    // next request would start with the previous one's code.
    done->SetReturnCode(0);
    // There is one slot: a spare already in it is deleted, whatever its id.
    g_spare = std::move(done);
}

bool SqlAbstractMessage::CreateObject(int id, std::unique_ptr<SqlAbstractMessage>& out, bool reuse) {
    // Cleared first, so each failure path below leaves the caller with an empty pointer.
    out.reset();
    const MessageClass* c = find_class(id);
    if (!c) {
        gdebug_printf('P', 0, "SqlAbstractMessage::CreateObject(): unknown message id (0x%02x)", id);
        return false;
    }
    // Moving out of g_spare empties the slot, so one object cannot serve two requests. A spare of
    // another id is left alone: if one of id A is kept and id B arrives, B is built new and A
    // still waits for its next request.
    std::unique_ptr<SqlAbstractMessage> message =
        reuse && g_spare && g_spare->MessageType() == id ? std::move(g_spare) : c->make();
    // Null means the message itself could not be allocated. constructionFailed means it exists but
    // lacks at least one element, so its member pointers may be null; it is deleted on return.
    if (!message || message->constructionFailed) {
        gdebug_printf('P', 0, "%s", MessageName(id, "SqlAbstractMessage::CreateObject(): 'new ", "' failed"));
        return false;
    }
    // Checked first so that the name is not formatted for each request when this trace level is
    // off.
    if (gdebug_enabled('P', 2))
        gdebug_printf('P', 2, "%s", MessageName(id, "SqlAbstractMessage::CreateObject(): '", "'"));
    out = std::move(message);
    return true;
}
