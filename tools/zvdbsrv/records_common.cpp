// zvdbsrv database requests: loading the stores and the handlers' shared steps (see
// records_internal.h).
#include <algorithm>

#include "zvdbsrv/dataload.h"
#include "zvdbsrv/records_internal.h"
#include "zvdbsrv/wire.h"

// Loads one store per catalog database and gives the request handlers their shared lookups and
// checks. A handler resolves the dbid to an open database, store and schema, then checks the set
// number, and for a write also runs the write check, each step relying on the one before. The
// stores are published only after all have loaded, so a failure leaves shared.records as it was.
bool zv_records_load(ZvShared& shared, std::string& err) {
    auto records = std::make_shared<ZvRecordsShared>();
    for (const ZvDatabase& db : shared.catalog.databases) {
        auto store = std::make_unique<ZvStore>(db.schema);
        // The slots are bounded by number and by the memory they may take, whichever is less.
        const uint64_t memory = uint64_t{shared.options.max_memory} << 20;
        // The limit is set before any data is loaded. max_memory is widened before its shift
        // because 4096 MiB is 2^32 bytes, which would become 0 in 32 bits.
        store->set_slot_limit(std::min<uint64_t>(shared.options.max_slots, store->slots_within(memory)));
        if (!zv_load_data(db.dir, db.schema, *store, err))
            return false;
        records->stores.push_back(std::move(store));
    }
    shared.records = std::move(records);
    return true;
}

ZvStore* zv_records_store(ZvShared& shared, int db) {
    if (!shared.records || db < 0 || static_cast<size_t>(db) >= shared.records->stores.size())
        return nullptr;
    return shared.records->stores[static_cast<size_t>(db)].get();
}

ZvConnRecords& zv_conn_records(ZvConn& conn) {
    if (!conn.records)
        conn.records = std::make_shared<ZvConnRecords>();
    return *conn.records;
}

int32_t zv_find_open(ZvRequestCtx& ctx, int16_t dbid, ZvDbRef& ref) {
    ZvConnRecords& r = zv_conn_records(ctx.conn);
    // Closing leaves a null slot, so range and pointer are both tested: with dbids 1 to 3 handed
    // out and 2 closed, 2 is in range but refused.
    if (dbid < 1 || static_cast<size_t>(dbid) > r.open.size() || !r.open[static_cast<size_t>(dbid) - 1])
        return S_BADID;
    ref.open = r.open[static_cast<size_t>(dbid) - 1].get();
    ref.store = zv_records_store(ctx.shared, ref.open->db);
    if (ref.store == nullptr)
        return S_BADID;
    ref.schema = &ref.store->schema();
    return 0;
}

int32_t zv_check_set(const ZvDbRef& ref, int16_t setno, int& set) {
    if (setno < 1 || static_cast<size_t>(setno) > ref.schema->sets.size())
        return S_BAD;
    set = setno - 1;
    // set is already written when access is refused, so callers must go by the returned condition.
    if (zvdb_set_access(*ref.schema, set, ref.open->user) == ZvAccess::None)
        return S_BAD;
    return 0;
}

int32_t zv_check_write(const ZvDbRef& ref, int set) {
    if (ref.schema->sets[static_cast<size_t>(set)].type == 'A')
        return IDB_AUTOMATIC_MASTER;
    if (!idb_open_mode_writes(ref.open->mode))
        return IDB_NOT_WRITABLE;
    if (zvdb_set_access(*ref.schema, set, ref.open->user) != ZvAccess::Write)
        return IDB_READ_ONLY_SET;
    return 0;
}
