// The scans under the keyed access paths: a key or index scan (IndexOp), the master key scan and
// the chain scans of a chain path (ChainOp), and the stepping of a keyed path through them.
#include <cstring>

#include "common/gdebug.h"
#include "dbclient/idb.h"
#include "engine/image/access.h"
#include "engine/image/db_call.h"
#include "engine/util/panic.h"

namespace {

// Where one step through the batches of a scan in the owner's area ends.
enum BatchStep {
    kTaken,  // the next entry is the current record
    kEnded,  // the scan has no more (recorded)
    kRefill, // the batch is used up and the server has more: the next scan call is due
    kBad,    // a batch header or entry that does not fit
};

BatchStep ended(ImageDb6::FieldAccess* owner, int* recno, int* status) {
    *recno = 0;
    *status = kAccEnd;
    owner->NoRecord(kAccEnd);
    return kEnded;
}

BatchStep taken(ImageDb6::FieldAccess* owner, int* recno, int* status) {
    *recno = owner->ctx.recno;
    *status = 0;
    return kTaken;
}

// The first entry of the batch a scan call has just put into the owner's area.
BatchStep first_entry(ImageDb6::FieldAccess* owner, ScanBatch& batch, int* recno, int* status) {
    int n = batch.Begin(owner->ctx.data.get());
    if (n == 0)
        return ended(owner, recno, status);
    if (n < 0 || !owner->TakeEntry(batch, true))
        return kBad;
    return taken(owner, recno, status);
}

// The next entry of the current batch; at its end the end of the scan, or kRefill.
BatchStep next_entry(ImageDb6::FieldAccess* owner, ScanBatch& batch, int* recno, int* status) {
    if (batch.remaining == 0)
        return ScanBatch::Next(owner->ctx.data.get()) == 0 ? ended(owner, recno, status) : kRefill;
    if (!owner->TakeEntry(batch, true))
        return kBad;
    return taken(owner, recno, status);
}

} // namespace

void ImageDb6::IndexOp::Fail(const char* what) {
    Access::TraceFailure(what);
    recno = 0;
    status = kAccFailed;
    owner->NoRecord(kAccFailed);
}

void ImageDb6::IndexOp::TakeFirst() {
    if (first_entry(owner, batch, &recno, &status) == kBad)
        Fail("scan_key batch");
}

int ImageDb6::IndexOp::Init() {
    gdebug_printf('S', 2, "ImageDb6::IndexOp::Init()");
    if (mtable_idx == -1)
        return 0;
    if (!m_scan) {
        static const uint8_t none[1] = {0};
        m_scan.reset(NewScanContext(static_cast<uint32_t>(dbid), setno, 0, 0, none));
        if (!m_scan)
            return -1;
    }
    if (!m_data)
        m_data.reset(new char[kScanArea]);
    return 0;
}

namespace {

// The relational operator of a first key scan for op, and whether the key is sent.
bool relop_of(int op, int* relop) {
    switch (op) {
    case 0: // every record in key order
    case 5:
    case 6:
        *relop = IDB_RELOP_FIRST;
        return false;
    case 1:
    case 3:
        *relop = IDB_RELOP_EQ;
        return true;
    case 7:
        *relop = IDB_RELOP_GT;
        return true;
    case 8:
        *relop = IDB_RELOP_GE;
        return true;
    default:
        *relop = -1;
        return false;
    }
}

} // namespace

void ImageDb6::IndexOp::FirstKey() {
    int relop;
    bool with_key = relop_of(op, &relop);
    if (relop < 0)
        PANIC("IndexOp::FirstKey");
    if (idb_scan_key(owner->ctx.scan.get(), 0, relop, key_id, with_key ? static_cast<uint32_t>(key_len) : 0,
                     with_key ? key : nullptr, kScanArea, owner->ctx.data.get()) != 0) {
        Fail("scan_key(0)");
        return;
    }
    TakeFirst();
}

void ImageDb6::IndexOp::NextKey() {
    BatchStep step = next_entry(owner, batch, &recno, &status);
    if (step == kBad) {
        Fail("scan_key batch");
    } else if (step == kRefill) {
        if (idb_scan_key(owner->ctx.scan.get(), 1, 0, key_id, 0, nullptr, kScanArea, owner->ctx.data.get()) !=
            0)
            Fail("scan_key(1)");
        else
            TakeFirst();
    }
}

void ImageDb6::IndexOp::TakeMaster() {
    int n = m_batch.Begin(m_data.get());
    const char* record = nullptr;
    if (n == 0) {
        recno = 0;
        status = kAccEnd;
        owner->NoRecord(kAccEnd);
    } else if (n < 0 || !m_batch.Take(0, &recno, &record)) {
        Fail("scan_key batch");
    } else {
        status = 0;
    }
}

void ImageDb6::IndexOp::FirstMKey() {
    int relop;
    bool with_key = relop_of(op, &relop);
    if (relop < 0)
        PANIC("IndexOp::FirstMKey");
    if (idb_scan_record_size(m_scan.get()) != 0)
        PANIC("m_scan_ctx->rec_size == 0");
    if (idb_scan_key(m_scan.get(), 0, relop, key_id, with_key ? static_cast<uint32_t>(key_len) : 0,
                     with_key ? key : nullptr, kScanArea, m_data.get()) != 0) {
        Fail("scan_key(0)");
        return;
    }
    TakeMaster();
}

void ImageDb6::IndexOp::NextMKey() {
    if (m_batch.remaining == 0) {
        if (ScanBatch::Next(m_data.get()) == 0) {
            recno = 0;
            status = kAccEnd;
            owner->NoRecord(kAccEnd);
            return;
        }
        if (idb_scan_key(m_scan.get(), 1, 0, key_id, 0, nullptr, kScanArea, m_data.get()) != 0) {
            Fail("scan_key(1)");
            return;
        }
        TakeMaster();
        return;
    }
    const char* record = nullptr;
    if (!m_batch.Take(0, &recno, &record))
        Fail("scan_key batch");
    else
        status = 0;
}

void ImageDb6::IndexOp::FirstRKey() {
    if (op != 1)
        PANIC("IndexOp::FirstRKey");
    if (key_len != 4)
        PANIC("k_sz == 4");
    char* area = owner->ctx.data.get();
    std::memcpy(area, key, 4);
    idb_scan_ctx* scans[1] = {owner->ctx.scan.get()};
    if (idb_scan_rec(1, scans, 1, kScanArea, area) != 0) {
        Fail("scan_rec()");
        return;
    }
    int n = batch.Begin(area);
    if (n == 0) {
        recno = 0;
        status = kAccEnd;
        owner->NoRecord(kAccEnd);
        return;
    }
    // One record number asked: one entry answers, whatever the server claims.
    if (n != 1 || !owner->TakeEntry(batch, true)) {
        Fail("scan_rec() batch");
        return;
    }
    recno = owner->ctx.recno;
    if (recno == 0) {
        status = kAccEnd;
        owner->NoRecord(kAccEnd);
        return;
    }
    status = 0;
}

void ImageDb6::ChainOp::Take() {
    if (first_entry(owner, batch, &recno, &status) == kBad)
        Failed();
}

void ImageDb6::ChainOp::Failed() {
    recno = 0;
    status = kAccFailed;
    owner->NoRecord(kAccFailed);
}

void ImageDb6::ChainOp::First(int mrecno) {
    if (idb_scan_chain(owner->ctx.scan.get(), 0, mrecno, ditem, 0, nullptr, kScanArea,
                       owner->ctx.data.get()) != 0) {
        gdebug_printf('S', 1, "idb_scan_chain(ChainOp) failed: %d:%d", idb__last_status, idb__last_subcode);
        recno = 0;
        status = idb__last_status == kBrokenChain ? kBrokenChain : kAccFailed;
        owner->NoRecord(status);
        return;
    }
    Take();
}

void ImageDb6::ChainOp::NextOp() {
    BatchStep step = next_entry(owner, batch, &recno, &status);
    if (step == kBad) {
        Failed();
        return;
    }
    if (step != kRefill)
        return;
    if (idb_scan_next(owner->ctx.scan.get(), kScanArea, owner->ctx.data.get()) != 0) {
        gdebug_printf('S', 1, "idb_next_scan(ChainOp) failed: %d:%d", idb__last_status, idb__last_subcode);
        if (idb__last_status == kBrokenChain)
            gdebug_printf('K', 2, "ChainOp::NextOp - Chain is broken");
        recno = 0;
        status = idb__last_status == kBrokenChain ? kBrokenChain : kAccFailed;
        owner->NoRecord(status);
        return;
    }
    Take();
}

ImageDb6::FieldAccess::~FieldAccess() = default;

int ImageDb6::FieldAccess::KeyedInit(FieldList* fields) {
    if (int rc = Access::Init(fields))
        return rc;
    return index_op ? index_op->Init() : 0;
}

void ImageDb6::FieldAccess::KeyedReset() {
    Access::Reset();
    if (index_op)
        index_op->ReleaseArea();
}

void ImageDb6::FieldAccess::KeyStep(bool first) {
    switch (key_kind) {
    case KeyKind_Key:
    case KeyKind_Index:
        if (first)
            index_op->FirstKey();
        else
            index_op->NextKey();
        return;
    case KeyKind_RowId:
        if (first)
            index_op->FirstRKey();
        else
            NoRecord(kAccEnd);
        return;
    case KeyKind_Chain:
        break;
    default:
        PANIC("RelAccess::Execute");
    }
    // A chain path: the chains of the masters the key finds, one after the other. An empty or
    // broken chain is passed over; any other failure ends the path.
    if (first) {
        index_op->FirstMKey();
        if (index_op->status != 0)
            return;
        chain_op->First(index_op->recno);
    } else {
        chain_op->NextOp();
    }
    while (chain_op->status == kAccEnd || chain_op->status == kBrokenChain) {
        index_op->NextMKey();
        if (index_op->status != 0)
            return;
        chain_op->First(index_op->recno);
    }
}
