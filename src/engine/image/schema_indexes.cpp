// schema_indexes: the index list of an open database and the per-item index order.
#include "engine/image/schema_indexes.h"

#include <cstring>

#include "engine/image/db_call.h"
#include "engine/image/schema_names.h"
#include "engine/util/qstatus.h"

namespace {

// Reads every index of a database, checks its segments against the loaded items, and then enters
// it in the list of the item it starts with. read_index brings the two DBINFO answer layouts into
// one raw table of item numbers, offsets and lengths, which load_schema_indexes turns into
// segments. This variable picks the layout; it is shared by all databases of the process, so one
// refusal changes later loads too.
int index_info_mode = 1;

constexpr int32_t kMaxIndexes = 65535;
constexpr int32_t kRefused = -31; // the server has no such mode

// Whether index a goes before b in an item's list: a longer first segment first, at equal length
// fewer segments; an index that ignores case never passes one that does not.
bool goes_before(const IndexDesc& a, const IndexDesc& b) {
    if (a.no_case() && !b.no_case())
        return false;
    // First segments of 10 and 6 bytes put the 10 first; at 10 and 10, one segment goes before
    // two. Full ties answer false both ways.
    int la = a.segments[0].length, lb = b.segments[0].length;
    return lb < la || (lb == la && b.seg_cnt > a.seg_cnt);
}

// Inserts before the first entry the index beats, so indexes that tie stay in the order they were
// loaded.
void link_index(IndexDesc* index) {
    std::vector<IndexDesc*>& list = index->segments[0].item->indexes;
    auto at = list.begin();
    while (at != list.end() && !goes_before(*index, **at))
        ++at;
    list.insert(at, index);
}

// One index through 506 or 502; 0, the DBINFO failure (status filled, -1), or a check text.
int read_index(uint32_t dbid, int32_t indexno, IndexDesc* index, int32_t* status, int32_t raw[3][8]) {
    unsigned char answer[152] = {};
    if (index_info_mode == 1) {
        if (image_dbinfo(dbid, &indexno, 506, status, answer) == 0) {
            index->flags = answer_int(answer, 16);
            index->seg_cnt = answer_int(answer, 20);
            // Bounded by both limits, so a count above 8 overruns neither raw nor answer; the
            // count is stored as it came for the caller to refuse.
            for (int i = 0; i < kMaxIndexSegments && i < index->seg_cnt; ++i) {
                raw[0][i] = answer_int(answer, 24 + 16 * i);
                raw[1][i] = answer_int(answer, 28 + 16 * i);
                raw[2][i] = answer_int(answer, 32 + 16 * i);
            }
            index->name = schema_name(reinterpret_cast<const char*>(answer), SchemaNameKind::Other, nullptr);
            return 0;
        }
        // Only the refusal leads on to 502; another failure goes back with its status and leaves
        // the mode alone.
        if (status[0] != kRefused)
            return -1;
        index_info_mode = 0; // for the rest of the process
    }
    if (image_dbinfo(dbid, &indexno, 502, status, answer) != 0)
        return -1;
    // Nothing in this layout is read as flags or offsets: no_case() is then false and each segment
    // starts at byte 0, so such an index is always linked to its first item.
    index->flags = 0;
    index->seg_cnt = answer_int(answer, 16);
    for (int i = 0; i < kMaxIndexSegments && i < index->seg_cnt; ++i) {
        raw[0][i] = answer_int(answer, 20 + 8 * i);
        raw[1][i] = 0;
        raw[2][i] = answer_int(answer, 24 + 8 * i);
    }
    index->name = schema_name(reinterpret_cast<const char*>(answer), SchemaNameKind::Other, nullptr);
    return 0;
}

} // namespace

int image_index_info_mode() {
    return index_info_mode;
}
void image_set_index_info_mode(int mode) {
    index_info_mode = mode;
}

int load_schema_indexes(uint32_t dbid, const char* path, const SchemaItems& items,
                        std::vector<std::unique_ptr<IndexDesc>>* out) {
    int32_t status[10] = {};
    DbInfoList list(static_cast<size_t>(kMaxIndexes) + 1);
    if (image_dbinfo(dbid, nullptr, 503, status, list.data()) != 0)
        return REPORT_DB_ERROR(status);
    int32_t count = list[0];
    if (count < 0 || count > kMaxIndexes)
        return inconsistent_schema(path, "info503.index_cnt");
    std::vector<std::unique_ptr<IndexDesc>> indexes;
    for (int32_t n = 1; n <= count; ++n) {
        auto index = std::make_unique<IndexDesc>();
        index->indexno = list[static_cast<size_t>(n)];
        int32_t raw[3][8] = {};
        if (read_index(dbid, index->indexno, index.get(), status, raw) != 0)
            return REPORT_DB_ERROR(status);
        if (index->seg_cnt < 1 || index->seg_cnt > kMaxIndexSegments)
            return inconsistent_schema(path, "seg_cnt 1-8");
        for (int i = 0; i < index->seg_cnt; ++i) {
            IndexSegment& seg = index->segments[i];
            seg.item = items.Find(raw[0][i]);
            seg.offset = raw[1][i];
            seg.length = raw[2][i];
            if (seg.item == nullptr)
                return inconsistent_schema(path, "index segment item");
            // The range may span all elements of the item: with size 4 and count 3, offset 8 and
            // length 4 fit the 12 bytes, length 5 does not.
            if (seg.offset < 0 || seg.length <= 0 ||
                seg.offset + seg.length > seg.item->size * seg.item->count)
                return inconsistent_schema(path, "index segment within its item");
        }
        indexes.push_back(std::move(index));
    }
    // Linking waits until all indexes have passed, so a failed load leaves no item pointing at a
    // destroyed index. The pointers stay good when the vector moves, as each index is its own heap
    // object.
    for (auto& index : indexes) {
        if (index->segments[0].offset == 0)
            link_index(index.get());
    }
    *out = std::move(indexes);
    return 0;
}
