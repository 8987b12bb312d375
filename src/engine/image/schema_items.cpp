// schema_items: the item list of an open database.
#include "engine/image/schema_items.h"

#include <cstdio>
#include <cstring>

#include "engine/image/db_call.h"
#include "engine/image/schema_names.h"
#include "engine/util/qstatus.h"

namespace {

// Item numbers the schema may hold: far above any real schema, low enough for the map.
constexpr int32_t kMaxItemNo = 65535;

} // namespace

// Loads the items of a database and finds them by number. load_schema_items reads the list of
// numbers, sizes the map by the largest, and then describes the items one by one, each owned by
// the items vector and pointed at by the map. The map has one slot more than item_map_sz, and that
// last slot holds the pseudo item, so a lookup here can't reach it. Zero, negative and too large
// numbers give null, as do gaps in the numbering.
ItemDesc* SchemaItems::Find(int itemno) const {
    return itemno >= 1 && itemno <= item_map_sz ? item_map[static_cast<size_t>(itemno - 1)] : nullptr;
}

int inconsistent_schema(const char* path, const char* check) {
    std::snprintf(q_info, sizeof q_info, "%.40s: Inconsistent database schema (%s)", path, check);
    return QERR(Q_DBNOTOPEN);
}

int load_schema_items(uint32_t dbid, const char* path, const char* rowid_name, SchemaItems* out) {
    int32_t status[10] = {};
    // The list answer: a count and that many numbers; the library checks nothing against our
    // buffer, so it is sized for the largest count we accept.
    DbInfoList list(static_cast<size_t>(kMaxItemNo) + 1);
    if (image_dbinfo(dbid, nullptr, 103, status, list.data()) != 0)
        return REPORT_DB_ERROR(status);
    int32_t count = list[0];
    if (count <= 0 || count > kMaxItemNo)
        return inconsistent_schema(path, "info103.item_cnt != 0");
    // The largest number must be known before the map is made: items 1, 2 and 7 give eight slots,
    // with 3 to 6 null and the last for the pseudo item.
    int32_t largest = 0;
    for (int32_t i = 1; i <= count; ++i) {
        if (list[static_cast<size_t>(i)] <= 0 || list[static_cast<size_t>(i)] > kMaxItemNo)
            return inconsistent_schema(path, "itemno > 0");
        if (list[static_cast<size_t>(i)] > largest)
            largest = list[static_cast<size_t>(i)];
    }
    SchemaItems items;
    items.item_map_sz = largest;
    items.item_map.assign(static_cast<size_t>(largest) + 1, nullptr);
    for (int32_t i = 1; i <= count; ++i) {
        int32_t itemno = list[static_cast<size_t>(i)];
        unsigned char answer[32] = {};
        if (image_dbinfo(dbid, &itemno, 102, status, answer) != 0)
            return REPORT_DB_ERROR(status);
        auto item = std::make_unique<ItemDesc>();
        item->itemno = itemno;
        item->name =
            schema_name(reinterpret_cast<const char*>(answer), SchemaNameKind::Item, &item->prior_name);
        item->size = answer_int(answer, 20);
        item->count = answer_int(answer, 24);
        item->flags = answer_int(answer, 28);
        // The size has to be read first, because some letters mean different types at different
        // sizes.
        item->type = item_type_of_letter(static_cast<char>(answer[16]), item->size);
        if (item->type == 0)
            return inconsistent_schema(path, "Bad ItemType returned by info102");
        if (item->size <= 0 || item->count <= 0)
            return inconsistent_schema(path, "item size and count > 0");
        // A repeated number would leave two items in the list with only the later one reachable
        // through the map.
        if (items.item_map[static_cast<size_t>(itemno - 1)] != nullptr)
            return inconsistent_schema(path, "itemno unique");
        items.item_map[static_cast<size_t>(itemno - 1)] = item.get();
        items.items.push_back(std::move(item));
    }
    auto pseudo = std::make_unique<ItemDesc>();
    // The negative number sets it apart from real items, which start at 1; SetLoader::Roles skips
    // it by that test.
    pseudo->itemno = -1;
    pseudo->name = rowid_name;
    pseudo->type = ItemType_I;
    pseudo->size = 4;
    items.item_map.back() = pseudo.get();
    items.items.push_back(std::move(pseudo));
    *out = std::move(items);
    return 0;
}
