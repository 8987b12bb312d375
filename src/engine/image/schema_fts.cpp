// schema_fts: the full-text fields of every table of an open database.
#include <cstring>

#include "engine/image/db_call.h"
#include "engine/image/schema_names.h"
#include "engine/image/schema_sets.h"
#include "engine/util/qstatus.h"

namespace {

// Attaches to each table of an already loaded list the descriptions of its full-text fields.
// load_schema_fts asks DBINFO 514 for a table's field numbers and hands each one to read_field,
// which fills one description from mode 512. Segments point at the objects held by items, so the
// items must be loaded first and outlive the tables. The first failure ends the load, and tables
// handled before it keep their fields.
constexpr int32_t kMaxFields = 65535;

// One field's description (DBINFO 512): the name, a stored number at 16, the longest and shortest
// word at 24 and 28, the segment count at 44 and from 52 per segment {item, offset, length, -}.
int read_field(uint32_t dbid, const char* path, const SchemaItems& items, int32_t setno, int32_t fldno,
               int32_t* status, FtsFieldDesc* out) {
    // The set number goes into bytes 0-3 and the field number into bytes 16-19; the bytes between
    // stay zero.
    unsigned char qualifier[20] = {};
    std::memcpy(qualifier, &setno, 4);
    std::memcpy(qualifier + 16, &fldno, 4);
    unsigned char answer[180] = {};
    if (image_dbinfo(dbid, qualifier, 512, status, answer) != 0)
        return REPORT_DB_ERROR(status);
    out->name = schema_name(reinterpret_cast<const char*>(answer), SchemaNameKind::Other, nullptr);
    out->fldno = fldno;
    out->stored = answer_int(answer, 16);
    out->max_len = answer_int(answer, 24);
    out->min_len = answer_int(answer, 28);
    out->seg_cnt = answer_int(answer, 44);
    // Checked before the loop it bounds: the eighth segment has its length at 60 + 16 * 7 = 172,
    // inside the 180 bytes.
    if (out->seg_cnt < 1 || out->seg_cnt > kMaxIndexSegments)
        return inconsistent_schema(path, "info512.seg_cnt 1-8");
    for (int i = 0; i < out->seg_cnt; ++i) {
        IndexSegment& seg = out->segments[i];
        seg.item = items.Find(answer_int(answer, 52 + 16 * i));
        seg.offset = answer_int(answer, 56 + 16 * i);
        seg.length = answer_int(answer, 60 + 16 * i);
        if (seg.item == nullptr)
            return inconsistent_schema(path, "info512 segment item");
    }
    return 0;
}

} // namespace

int load_schema_fts(uint32_t dbid, const char* path, const SchemaItems& items, TableList* tables) {
    int32_t status[10] = {};
    DbInfoList list(static_cast<size_t>(kMaxFields) + 1);
    for (auto& t : *tables) {
        int32_t setno = t->setno;
        // The buffer serves every table in turn, so the count of the table before is cleared.
        list[0] = 0;
        if (image_dbinfo(dbid, &setno, 514, status, list.data()) != 0)
            return REPORT_DB_ERROR(status);
        int32_t count = list[0];
        if (count < 0 || count > kMaxFields)
            return inconsistent_schema(path, "info514.fld_cnt");
        std::vector<FtsFieldDesc> fields(static_cast<size_t>(count));
        for (int32_t i = 0; i < count; ++i)
            if (int rc = read_field(dbid, path, items, setno, list[static_cast<size_t>(i) + 1], status,
                                    &fields[static_cast<size_t>(i)]))
                return rc;
        t->fts = std::move(fields);
    }
    return 0;
}
