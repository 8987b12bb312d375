// The unkeyed access paths of ImageDb6: the serial scan of a whole set and the full-text scan
// that reads the records the full-text index answers for the path's keys.
#include <cstring>
#include <vector>

#include "common/gdebug.h"
#include "dbclient/idb.h"
#include "engine/image/access.h"
#include "engine/util/qstatus.h"

ImageDb6::SeqAccess::SeqAccess(ImageDb6* db, const TableHdl& table, const IdxHdl& occ, int outer)
    : FieldAccess(db, table, occ, outer) {
    gdebug_printf('S', 2, "ImageDb6::SeqAccess::SeqAccess()");
}

int ImageDb6::SeqAccess::Execute() {
    if (CheckStart() == 1)
        return 1;
    char* area = ctx.data.get();
    bool start = (ctx.flags & AccFlag_Start) != 0;
    if (start) {
        std::memset(area, 0, 4); // from the beginning
    } else if (batch.remaining == 0 && ScanBatch::Next(area) == 0) {
        NoRecord(kAccEnd);
        return 1;
    }
    if (start || batch.remaining == 0) {
        ctx.flags &= ~AccFlag_Start;
        if (idb_scan_seq(ctx.scan.get(), kScanArea, area) != 0) {
            gdebug_printf('S', 1, "scan_seq failed: %d:%d", idb__last_status, idb__last_subcode);
            NoRecord(kAccEnd);
            return -1;
        }
        int n = batch.Begin(area);
        if (n == 0) {
            NoRecord(kAccEnd);
            return 1;
        }
        if (n < 0) {
            gdebug_printf('S', 1, "scan_seq: batch larger than its area");
            NoRecord(kAccEnd);
            return -1;
        }
    }
    if (!TakeEntry(batch, true)) {
        // TakeEntry has set kAccFailed; this path returns without Finish, so it marks itself ended
        // on its own.
        ctx.last_status = kAccEnd;
        return -1;
    }
    return 0;
}

ImageDb6::FtsAccess::FtsAccess(ImageDb6* db, const TableHdl& table, const IdxHdl& occ,
                               std::unique_ptr<FtsExprList> list, int outer)
    : Access(db, table, occ, outer), conditions(std::move(list)) {}

int ImageDb6::FtsAccess::Start() {
    Access::Start();
    // Keys are built anew from the conditions at each start; without conditions those set
    // beforehand stay, as the LIKE path relies on.
    if (conditions)
        return keys.SetFromExprs(*conditions);
    return 0;
}

void ImageDb6::FtsAccess::ScanFirst() {
    if (gdebug_enabled('S', 2)) {
        gdebug_printf('S', 2, "scan_fts: set#=%d", ctx.setno);
        for (int i = 0; i < keys.count(); ++i)
            gdebug_printf('S', 2, " [%d] fld#=%d '%.*s'", i, keys.at(i).field_no, keys.at(i).length,
                          keys.at(i).bytes.get());
    }
    // Each query: field number, text length, then the text.
    std::vector<std::vector<char>> queries(static_cast<size_t>(keys.count()));
    // The pointers stay valid because the outer vector has its full size from the start and each
    // query is resized before its address is taken.
    std::vector<const void*> ptrs;
    for (int i = 0; i < keys.count(); ++i) {
        const FtsKeyList::Entry& k = keys.at(i);
        idb_fts_query_head head{k.field_no, k.length};
        std::vector<char>& q = queries[static_cast<size_t>(i)];
        q.resize(sizeof head + static_cast<size_t>(k.length));
        std::memcpy(q.data(), &head, sizeof head);
        if (k.length > 0)
            std::memcpy(q.data() + sizeof head, k.bytes.get(), static_cast<size_t>(k.length));
        ptrs.push_back(q.data());
    }
    // The second argument 0 opens the full-text query with its keys; ScanNext continues it with 1
    // and no keys.
    if (idb_scan_fts(ctx.scan.get(), 0, keys.count(), ptrs.data(), kScanArea, ctx.data.get()) != 0) {
        gdebug_printf('S', 1, "scan_fts(0) failed: %d:%d", idb__last_status, idb__last_subcode);
        // The text call takes a status vector with the code in word 0 and the subcode in word 9.
        int32_t status[10] = {idb__last_status, 0, 0, 0, 0, 0, 0, 0, 0, idb__last_subcode};
        char text[IDB_STATUS_TEXT_AREA];
        int32_t length = 0;
        if (idb_status_text(status, text, &length) == 0) {
            gdebug_printf('S', 1, " => %s", text);
            std::snprintf(q_info, sizeof q_info, "%s", text);
        }
        NoRecord(kAccFailed);
        return;
    }
    int n = batch.Begin(ctx.data.get());
    if (n <= 0) {
        NoRecord(n == 0 ? kAccEnd : kAccFailed);
        return;
    }
    // The result needs no check, as TakeEntry sets kAccFailed on a short batch and Finish then
    // returns -1.
    TakeEntry(batch, false);
}

void ImageDb6::FtsAccess::ScanNext() {
    if (batch.remaining == 0) {
        if (ScanBatch::Next(ctx.data.get()) == 0) {
            NoRecord(kAccEnd);
            return;
        }
        if (idb_scan_fts(ctx.scan.get(), 1, 0, nullptr, kScanArea, ctx.data.get()) != 0) {
            gdebug_printf('S', 1, "scan_fts(1) failed: %d:%d", idb__last_status, idb__last_subcode);
            NoRecord(kAccFailed);
            return;
        }
        int n = batch.Begin(ctx.data.get());
        if (n <= 0) {
            NoRecord(n == 0 ? kAccEnd : kAccFailed);
            return;
        }
    }
    TakeEntry(batch, false);
}

int ImageDb6::FtsAccess::Execute() {
    if (CheckStart() == 1)
        return 1;
    if (ctx.flags & AccFlag_Start)
        ScanFirst();
    else
        ScanNext();
    return Finish();
}
