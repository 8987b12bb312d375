// The table of request handlers (see request_table.h). Each record takes its id from the message
// class it names, so no id can lead to the handler of another class; the lookup is one index into
// a table made at compile time.
#include "server/session/request_table.h"

#include <array>
#include <cstdint>

#include "odbcproto/ids.h"
#include "server/session/message_handlers.h"

namespace {

struct RequestHandler {
    int id;
    bool (*run)(SqlAbstractMessage& message, SqlServer& server);
};

template <class M> bool run(SqlAbstractMessage& message, SqlServer& server) {
    return ServerExecute(static_cast<M&>(message), server);
}

template <class M> constexpr RequestHandler handler() {
    return {M::kId, run<M>};
}

constexpr RequestHandler kHandlers[] = {
    handler<AllocStmtMessage>(),       handler<ODBCColumnsMessage>(),
    handler<ConnectMessage>(),         handler<DisconnectMessage>(),
    handler<ErrorMessage>(),           handler<ExecDirectMessage>(),
    handler<ExecuteMessage>(),         handler<FetchMessage>(),
    handler<ForeignKeysMessage>(),     handler<FreeStmtMessage>(),
    handler<GetCursorNameMessage>(),   handler<GetDataMessage>(),
    handler<GetRowNumberMessage>(),    handler<GetTypeInfoMessage>(),
    handler<PrepareMessage>(),         handler<PrimaryKeysMessage>(),
    handler<RowCountMessage>(),        handler<SetAccessModeMessage>(),
    handler<SetAutocommitMessage>(),   handler<SetCursorConcurrencyMessage>(),
    handler<SetCursorNameMessage>(),   handler<SetCursorTypeMessage>(),
    handler<SetMaxLengthMessage>(),    handler<SetMaxRowsMessage>(),
    handler<SetNoscanOptionMessage>(), handler<SetRetrieveDataMessage>(),
    handler<SetRowsetSizeMessage>(),   handler<SetTransactionIsolationMessage>(),
    handler<SetUseBookmarksMessage>(), handler<SpecialColumnsMessage>(),
    handler<StatisticsMessage>(),      handler<TablePrivilegesMessage>(),
    handler<TablesMessage>(),          handler<TransactMessage>(),
    handler<GetPropMessage>(),         handler<SetPropMessage>(),
    handler<BulkFetchMessage>(),
};

constexpr int kNoHandler = -1;
constexpr int kIds = odbcproto::MESSAGE_ID_LAST + 1;

// The record index of each id; ok is false when an id lies out of range or has two records.
struct HandlerIndex {
    std::array<int8_t, kIds> at{};
    bool ok = true;
};

constexpr HandlerIndex make_index() {
    HandlerIndex index;
    index.at.fill(kNoHandler);
    for (int i = 0; i < static_cast<int>(std::size(kHandlers)); ++i) {
        const int id = kHandlers[i].id;
        if (id < 0 || id >= kIds || index.at[id] != kNoHandler)
            index.ok = false;
        else
            index.at[id] = static_cast<int8_t>(i);
    }
    return index;
}

constexpr HandlerIndex kIndex = make_index();
static_assert(kIndex.ok, "every message id has at most one handler");

const RequestHandler* find_handler(int id) {
    if (id < 0 || id >= kIds || kIndex.at[id] == kNoHandler)
        return nullptr;
    return &kHandlers[kIndex.at[id]];
}

} // namespace

bool ExecuteRequest(SqlAbstractMessage& message, SqlServer& server) {
    const RequestHandler* h = find_handler(message.MessageType());
    return h && h->run(message, server);
}

bool HasHandler(int id) {
    return find_handler(id) != nullptr;
}
