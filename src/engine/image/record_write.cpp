// ImageDb6's record writes: DELETE, INSERT and UPDATE of one record through the process-wide
// record buffer, whole records with the item list "@", the set named by its number.
#include <cstdio>
#include <cstring>

#include "dbclient/idb.h"
#include "engine/image/db_call.h"
#include "engine/image/image_db.h"
#include "engine/mgmt/column_value.h"
#include "engine/mgmt/field_def.h"
#include "engine/util/panic.h"
#include "engine/util/qstatus.h"
#include "expr/values/val_entry.h"

namespace {

// One record of any set, shared by every database object: nothing but the record operations
// read it, each filling it before use.
unsigned char record_buffer[kImageRecordBuffer];

constexpr int32_t kRefused = -31; // the server has no such mode

// The empty value of one element of item at dst; false for an unknown item type.
bool fill_empty(const ItemDesc& item, unsigned char* dst) {
    size_t n = static_cast<size_t>(item.size);
    switch (item.type) {
    case ItemType_X:
    case ItemType_U:
        std::memset(dst, ' ', n);
        return true;
    case ItemType_B:
    case ItemType_I:
    case ItemType_K:
    case ItemType_E:
        std::memset(dst, 0, n);
        return true;
    case ItemType_P:
        // Packed zero with the positive sign.
        std::memset(dst, 0, n);
        if (n > 0)
            dst[n - 1] = 0x0F;
        return true;
    case ItemType_Z:
        std::memset(dst, '0', n);
        return true;
    default:
        return false;
    }
}

} // namespace

int ImageDb6::RecordTable(const TableHdl& hdl, const TableDesc** out) {
    if (!valid(hdl))
        PANIC("valid(thdl)");
    if (image_tx_level() <= 0)
        PANIC("tx_lvl");
    const TableDesc& t = *Table(hdl.table_idx);
    // The bytes the record's items fill; the set's reported length counts as well, whichever is
    // longer, so the client library never writes past the buffer.
    int length = t.record_length;
    for (const ColumnEntry& c : t.columns)
        if (c.offset >= 0 && c.offset + c.item->size * c.item->count > length)
            length = c.offset + c.item->size * c.item->count;
    if (length > kImageRecordBuffer) {
        std::snprintf(q_info, sizeof q_info, "%.40s: record too long (%d bytes)", t.name.c_str(), length);
        return q_status = QERR(Q_FAILED);
    }
    *out = &t;
    return 0;
}

int ImageDb6::ReadRecord(const TableDesc& t, int recno) {
    int32_t status[10] = {};
    int32_t setno = t.setno;
    uint32_t number = static_cast<uint32_t>(recno);
    if (idb_get(static_cast<uint32_t>(dbid_), &setno, 4, status, "@", record_buffer, &number) != 0)
        return REPORT_DB_ERROR(status);
    return 0;
}

int ImageDb6::AssignValues(const TableDesc& t, const TableHdl& hdl, int count, const ColumnValue* values,
                           const char* who) {
    for (int i = 0; i < count; ++i) {
        const ColumnValue& cv = values[i];
        if (!valid(cv.hdl))
            PANIC("valid(fhdl)");
        if (cv.hdl.table_idx != hdl.table_idx)
            PANIC("fhdl.table_idx == thdl.table_idx");
        const ColumnEntry& col = t.columns[static_cast<size_t>(cv.hdl.field_idx)];
        const ItemDesc& item = *col.item;
        if (item.count == 1 && cv.hdl.element_idx != -1)
            PANIC("fhdl.element_idx == -1");
        if (item.count != 1 && (cv.hdl.element_idx < 0 || cv.hdl.element_idx >= item.count))
            PANIC("fhdl.element_idx >= 0 && fhdl.element_idx < item->count");
        if (col.offset < 0) // the record number has no place in the record
            PANIC("col->offset >= 0");
        int element = cv.hdl.element_idx < 0 ? 0 : cv.hdl.element_idx;
        unsigned char* dst = record_buffer + col.offset + element * item.size;

        VAL_ENTRY* val = cv.value != nullptr ? cv.value->Result() : nullptr;
        if (val == nullptr || val->Null()) {
            if (!fill_empty(item, dst))
                PANIC(who);
            continue;
        }
        FieldInfo def_info;
        const FieldInfo* def = nullptr;
        if (cv.def != nullptr) {
            cv.def->ApplyTo(&def_info);
            def = &def_info;
        }
        if (StoreElement(item, def, val, dst) != 0) {
            std::snprintf(q_info, sizeof q_info, "%.40s: Conversion failed", item.name.c_str());
            return q_status = QERR(Q_INVVAL);
        }
    }
    return 0;
}

int ImageDb6::StoreElement(const ItemDesc& item, const FieldInfo* def, VAL_ENTRY* val, unsigned char* dst) {
    StoreValue sv = ValueForStore(item, def, val, true);
    switch (sv.type) {
    case FldType_String:
        return cvstr2db(item, sv.text, sv.length, dst, item.size);
    case FldType_Int:
        return cvint2db(item, def, sv.v.i, dst);
    case FldType_Double:
        return cvdbl2db(item, def, sv.v.d, dst);
    case FldType_Date:
        return cvdate2db(item, def, sv.v.t, dst);
    case FldType_Time:
        // SQL assigns no time to a date: its stored number (hh*100+mm, or 0) would read back as an
        // unrelated day or as no date at all.
        if (DateColumn(item, def))
            return -1;
        return cvtime2db(item, def, sv.v.t, dst);
    case FldType_Timestamp:
        return cvdatetime2db(item, def, sv.v.t, dst);
    default:
        PANIC("ImageDb6::InsertRecord");
    }
}

int ImageDb6::DeleteRecord(const TableHdl& hdl, int recno) {
    const TableDesc* t = nullptr;
    if (int rc = RecordTable(hdl, &t))
        return rc;
    if (int rc = ReadRecord(*t, recno))
        return rc;
    int32_t status[10] = {};
    int32_t setno = t->setno;
    if (idb_delete(static_cast<uint32_t>(dbid_), &setno, 1, status) != 0)
        return REPORT_DB_ERROR(status);
    return 0;
}

int ImageDb6::InsertRecord(const TableHdl& hdl, int count, const ColumnValue* values) {
    const TableDesc* t = nullptr;
    if (int rc = RecordTable(hdl, &t))
        return rc;
    for (const ColumnEntry& col : t->columns) {
        if (col.offset < 0)
            continue;
        for (int e = 0; e < col.item->count; ++e)
            if (!fill_empty(*col.item, record_buffer + col.offset + e * col.item->size))
                PANIC("ImageDb6::InsertRecord: Unexpected item type");
    }
    if (int rc = AssignValues(*t, hdl, count, values, "ImageDb6::InsertRecord: Unexpected item type"))
        return rc;
    int32_t status[10] = {};
    int32_t setno = t->setno;
    if (idb_put(static_cast<uint32_t>(dbid_), &setno, 1, status, "@", record_buffer) != 0)
        return REPORT_DB_ERROR(status);
    return 0;
}

int ImageDb6::UpdateRecord(const TableHdl& hdl, int recno, int count, const ColumnValue* values) {
    const TableDesc* t = nullptr;
    if (int rc = RecordTable(hdl, &t))
        return rc;
    if (int rc = ReadRecord(*t, recno))
        return rc;
    if (int rc = AssignValues(*t, hdl, count, values, "ImageDb6::UpdateRecord: Unexpected item type"))
        return rc;
    int32_t status[10] = {};
    int32_t setno = t->setno;
    uint32_t id = static_cast<uint32_t>(dbid_);
    if (idb_update(id, &setno, 2, status, "@", record_buffer) == 0)
        return 0;
    // A server without update mode 2 takes the same change in mode 1.
    if (status[0] != kRefused || idb_update(id, &setno, 1, status, "@", record_buffer) != 0)
        return REPORT_DB_ERROR(status);
    return 0;
}
