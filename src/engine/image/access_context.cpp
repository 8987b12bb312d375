// The table context every ImageDb6 access path shares: the field selection sent to the server,
// the offsets of the query's columns in a batch entry, the data area and the batch reading.
#include <cstring>
#include <vector>

#include "common/gdebug.h"
#include "dbclient/idb.h"
#include "engine/image/access.h"
#include "engine/image/db_call.h"
#include "engine/util/panic.h"
#include "expr/field_value.h"

void ScanCtxDeleter::operator()(idb_scan_ctx* scan) const {
    idb_scan_del_context(scan);
}

uint32_t ScanBatch::Next(const char* area) {
    uint32_t v;
    std::memcpy(&v, area, 4);
    return v;
}

int ScanBatch::Begin(const char* area) {
    uint32_t count;
    uint32_t size;
    std::memcpy(&count, area + 4, 4);
    std::memcpy(&size, area + 8, 4);
    cursor = area + IDB_SCAN_HEADER;
    taken = 0;
    remaining = 0;
    if (count == 0)
        return 0;
    // The sizes are compared unsigned, so a huge value is refused before the cast to int. An entry
    // takes at least its 4-byte number, so a size of 20 allows at most 5 entries.
    if (size > static_cast<uint32_t>(kScanArea) - IDB_SCAN_HEADER || count > size / 4)
        return -1;
    remaining = static_cast<int>(size);
    return static_cast<int>(count);
}

// An entry is a 4-byte record number followed by rec_size bytes: with rec_size 12 and 40 bytes
// left, a call moves the cursor by 16 and leaves 24. On false nothing has moved and the outputs
// are untouched.
bool ScanBatch::Take(int rec_size, int* recno, const char** record) {
    if (remaining < 4)
        return false;
    uint32_t r;
    std::memcpy(&r, cursor, 4);
    // A record that does not exist (a fetch by record number) comes as its number 0 alone.
    int entry = r == 0 ? 4 : 4 + rec_size;
    if (remaining < entry)
        return false;
    *recno = static_cast<int>(r);
    *record = cursor + 4;
    cursor += entry;
    remaining -= entry;
    ++taken;
    return true;
}

ImageDb6::Access::Access(ImageDb6* db, const TableHdl& table, const IdxHdl& occ, int outer) : db(db) {
    ctx.occ = occ;
    ctx.outer = outer;
    ctx.dbid = db->dbid();
    ctx.table_idx = table.table_idx;
    if (const TableDesc* t = db->Table(table.table_idx))
        ctx.setno = t->setno;
}

ImageDb6::Access::~Access() = default;

int ImageDb6::Access::Start() {
    ctx.flags |= AccFlag_Start;
    ctx.recno = 0;
    ctx.last_status = 0;
    ctx.record = nullptr;
    return 0;
}

// Returns 1 when Start itself already found that no row can come, and -1 when Execute should go on
// to read. Executing again after the end without a new Start panics, since Finish leaves kAccEnd
// with the start flag cleared.
int ImageDb6::Access::CheckStart() {
    if ((ctx.flags & AccFlag_Start) && ctx.last_status == kAccEnd) {
        ctx.flags &= ~AccFlag_Start;
        return 1;
    }
    if (ctx.last_status != 0)
        PANIC("last_status == S_OK");
    return -1;
}

int ImageDb6::Access::Execute() {
    int r = CheckStart();
    return r == 1 ? 1 : 0;
}

int ImageDb6::Access::Finish() {
    ctx.flags &= ~AccFlag_Start;
    if (ctx.last_status == 0)
        return 0;
    int status = ctx.last_status;
    ctx.record = nullptr;
    // A failure is reported once as -1 and then kept as an end, so the path needs a new Start.
    ctx.last_status = kAccEnd;
    return status == kAccEnd ? 1 : -1;
}

void ImageDb6::Access::NoRecord(int status) {
    ctx.record = nullptr;
    ctx.recno = 0;
    ctx.last_status = status;
}

void ImageDb6::Access::TraceFailure(const char* what) {
    gdebug_printf('S', 1, "%s failed: %d:%d", what, idb__last_status, idb__last_subcode);
}

bool ImageDb6::Access::TakeEntry(ScanBatch& b, bool count_row) {
    int recno = 0;
    const char* record = nullptr;
    // scan_rec_sz counts the 4-byte record number, which Take adds itself.
    if (!b.Take(ctx.scan_rec_sz - 4, &recno, &record)) {
        gdebug_printf('S', 1, "short scan batch: %d bytes left, entries of %d", b.remaining, ctx.scan_rec_sz);
        NoRecord(kAccFailed);
        return false;
    }
    ctx.recno = recno;
    ctx.record = record;
    ctx.last_status = 0;
    if (count_row)
        (ctx.table != nullptr ? ctx.table : db->Table(ctx.table_idx))->rows_read += 1;
    return true;
}

int ImageDb6::Access::Init(FieldList* fields) {
    gdebug_printf('S', 2, "ImageDb6::Access::Init()");
    return InitTableContext(fields);
}

void ImageDb6::Access::Reset() {
    gdebug_printf('S', 2, "ImageDb6::Access::Reset()");
    ResetTableContext();
}

void ImageDb6::Access::ResetTableContext() {
    gdebug_printf('S', 2, "ImageDb6::Access::ResetTableContext(), table_idx=%d", ctx.table_idx);
    // The open scan and the offsets stay, so the next InitTableContext needs just a new area.
    ctx.data.reset();
}

// Moves the scan, the data area and the offsets over and leaves the other path with a blank
// context. The taker counts as ended, so it must be started before it is executed.
void ImageDb6::Access::TakeContext(Access& other) {
    ctx = std::move(other.ctx);
    ctx.flags = 0;
    ctx.recno = 0;
    ctx.last_status = kAccEnd;
    ctx.record = nullptr;
    other.ctx = AccessTableContext{};
}

namespace {

// The elements of a set numbered in column order, each with its size and selection bit.
struct ElementMap {
    std::vector<int> first; // per column: number of its element 0
    std::vector<int> size;  // per element
    std::vector<uint8_t> bitmap;
    int low = -1;
    int high = -1;
    int selected = 0; // bytes

    // Two fields on the same element count its bytes once. Element 10 is bit 2 of byte 1.
    void Select(int e) {
        uint8_t bit = static_cast<uint8_t>(1u << (e % 8));
        if (bitmap[static_cast<size_t>(e / 8)] & bit)
            return;
        bitmap[static_cast<size_t>(e / 8)] |= bit;
        selected += size[static_cast<size_t>(e)];
        if (low < 0 || e < low)
            low = e;
        if (e > high)
            high = e;
    }
    bool IsSelected(int e) const { return (bitmap[static_cast<size_t>(e / 8)] >> (e % 8)) & 1; }
    // Sum of the sizes of the selected elements numbered below e.
    int OffsetOf(int e) const {
        int ofs = 0;
        for (int k = 0; k < e; ++k)
            if (IsSelected(k))
                ofs += size[static_cast<size_t>(k)];
        return ofs;
    }
};

} // namespace

int ImageDb6::Access::InitTableContext(FieldList* fields) {
    gdebug_printf('S', 2, "ImageDb6::Access::InitTableContext(), table_idx=%d", ctx.table_idx);
    if (ctx.table_idx == -1)
        PANIC("table_idx != -1");
    ctx.table = db->Table(ctx.table_idx);
    if (ctx.scan) {
        if (ctx.scan_rec_sz == 0)
            PANIC("scan_rec_sz");
        if (!ctx.data)
            ctx.data.reset(new char[kScanArea]);
        if (!ctx.ofs_tab)
            PANIC("buf_ofs");
        return 0;
    }
    const TableDesc& t = *db->Table(ctx.table_idx);
    ElementMap map;
    for (const ColumnEntry& c : t.columns) {
        // A record-number column gets an entry too, though it adds no element, so that first stays
        // indexed by field_idx.
        map.first.push_back(static_cast<int>(map.size.size()));
        if (c.role & ItemRole_RowId)
            continue;
        for (int e = 0; e < c.item->count; ++e)
            map.size.push_back(c.item->size);
    }
    map.bitmap.assign((map.size.size() + 7) / 8 + 1, 0);

    // The element number of each of this entry's fields, -1 for the record number.
    std::vector<FIELD_VALUE*> mine;
    std::vector<int> element;
    for (FIELD_VALUE* f : *fields) {
        if (!(f->OccIdx() == ctx.occ))
            continue;
        const FieldHdl& h = f->FieldId();
        if (!db->valid(h))
            PANIC("dbContext->valid(*fld_hdl)");
        if (h.table_idx != ctx.table_idx)
            PANIC("fld_hdl->table_idx == table_idx");
        const ColumnEntry& c = db->Column(h);
        mine.push_back(f);
        if (c.role & ItemRole_RowId) {
            element.push_back(-1);
            continue;
        }
        if (h.element_idx != -1 && (h.element_idx < 0 || h.element_idx >= c.item->count))
            PANIC("fld_hdl->element_idx >= 0 && fld_hdl->element_idx < item->count");
        int e = map.first[static_cast<size_t>(h.field_idx)] + (h.element_idx < 0 ? 0 : h.element_idx);
        map.Select(e);
        element.push_back(e);
    }
    // Offsets wait until the selection is complete, because a later field with a lower element
    // number shifts the ones above it: with sizes 4, 8 and 2 and elements 0 and 2 selected,
    // element 2 lies at 4, but at 12 once element 1 joins.
    ctx.ofs_tab.reset(new int[mine.size() + 1]);
    ctx.load_plan.clear();
    for (size_t i = 0; i < mine.size(); ++i) {
        int ofs = element[i] < 0 ? -1 : map.OffsetOf(element[i]);
        ctx.ofs_tab[i] = ofs;
        ctx.load_plan.push_back(LoadSlot{mine[i], &db->CheckedColumn(mine[i]), ofs});
        const FieldHdl& h = mine[i]->FieldId();
        const char* name = db->Column(h).item->name.c_str();
        gdebug_printf('S', 2, " [%d] field %s, ofs = %d (%d/%d/%d/%d,%d)", static_cast<int>(i), name, ofs,
                      h.db_idx, h.table_idx, h.field_idx, h.element_idx, ctx.occ.occ);
    }
    ctx.ChooseLoading();
    ctx.scan_rec_sz = map.selected + 4;
    int first = 0;
    int count = 0;
    const uint8_t* bitmap = map.bitmap.data();
    // The selection is sent from the byte that holds the lowest element: low 10 and high 17 give
    // first 8, count 10 and a bitmap advanced by one byte. With nothing selected the count stays
    // 0.
    if (map.low >= 0) {
        first = map.low / 8 * 8;
        count = map.high + 1 - first;
        bitmap += first / 8;
    }
    ctx.scan.reset(NewScanContext(static_cast<uint32_t>(ctx.dbid), ctx.setno, first, count, bitmap));
    if (!ctx.scan)
        return -1;
    ctx.data.reset(new char[kScanArea]);
    return 0;
}
