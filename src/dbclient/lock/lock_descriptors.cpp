// Checking and converting a lock descriptor list for the server (see lock.h).
#include <cstring>

#include "common/bytes.h"
#include "dbclient/control/settings.h"
#include "dbclient/lock/lock.h"
#include "dbclient/schema/global_lookup.h"
#include "dbproto/buffer.h"

namespace {

// Validates a lock descriptor list and rewrites it in place for the server.
// idb__convert_lock_descriptors walks the list and hands each descriptor to convert_one, which
// turns the set and item fields into 1-based numbers or "@" and passes the value to convert_value.
// Integers are read in the caller's order before they are overwritten in the server's, so a list
// must not be converted twice when the orders differ. An error stops the walk and leaves the
// earlier part converted. The offsets here count from the start of a descriptor.
constexpr uint32_t kSetField = 4, kItemField = 20, kRelop = 36, kValue = 38;
constexpr uint32_t kFieldLen = 16;
// These bounds separate numbers from names: four printing characters read as an integer give at
// least 0x20202020 in either byte order, far above both limits.
constexpr int32_t kMaxSetNumber = 500, kMaxItemNumber = 2048;
constexpr const char* kRelops[] = {"= ", " =", "<=", ">=", "EQ", "eq", "LE", "le", "GE", "ge"};

int32_t read_i32(const uint8_t* p, int32_t order) {
    return static_cast<int32_t>(load32(p, order));
}

void write_i32(uint8_t* p, int32_t value, int32_t order) {
    store32(p, static_cast<uint32_t>(value), order);
}

void reverse(uint8_t* p, uint32_t n) {
    for (uint32_t i = 0; i < n / 2; ++i)
        std::swap(p[i], p[n - 1 - i]);
}

// Rewrites a set or item field: 16 blanks holding the number (server order) or "@".
void rewrite_field(uint8_t* field, int32_t number, int32_t server_order) {
    std::memset(field, ' ', kFieldLen);
    if (number > 0)
        write_i32(field, number, server_order);
    else
        field[0] = '@';
}

// A name argument for the lookups: the 16 bytes of the field, NUL-terminated.
struct FieldName {
    // The four spare zero bytes end a name that fills all 16 bytes of the field.
    char text[kFieldLen + 4] = {};
    explicit FieldName(const uint8_t* field) { std::memcpy(text, field, kFieldLen); }
};

// Set field: its 1-based number, 0 for "@", or -1.
int32_t parse_set(const idb_global* g, const uint8_t* field, int32_t caller_order) {
    const int32_t n = read_i32(field, caller_order);
    // A number within the limit but above the set count is an error and is not tried as a name.
    if (n >= 1 && n <= kMaxSetNumber)
        return n <= g->set_cnt ? n : -1;
    if (field[0] == '@')
        return 0;
    const int pos = idb__lookup_set(g, FieldName(field).text);
    return pos < 0 ? -1 : pos + 1;
}

// Item field: its 1-based number, 0 for "@", or -1.
int32_t parse_item(const idb_global* g, const uint8_t* field, int32_t caller_order) {
    const int32_t n = read_i32(field, caller_order);
    if (n >= 1 && n <= kMaxItemNumber)
        return n <= g->item_cnt ? n : -1;
    if (field[0] == '@')
        return 0;
    const int pos = idb__find_item_name(g, FieldName(field).text);
    return pos < 0 ? -1 : pos + 1;
}

// Both numbers are 1-based, while the set's item list holds 0-based positions. The set must be at
// least 1, so "@" (0) has to be sorted out by the caller.
bool in_set(const idb_global* g, int32_t set, int32_t item) {
    for (int32_t pos : g->sets[static_cast<size_t>(set - 1)].items)
        if (pos == item - 1)
            return true;
    return false;
}

bool known_relop(const uint8_t* p) {
    for (const char* r : kRelops)
        if (p[0] == static_cast<uint8_t>(r[0]) && p[1] == static_cast<uint8_t>(r[1]))
            return true;
    return false;
}

// The value of a descriptor (n bytes) converted by the item's type: 0 or -128.
int32_t convert_value(Buffer* b, const idb_item& item, uint8_t* value, uint32_t n, uint32_t length) {
    const idb_settings& s = idb__settings();
    switch (item.type) {
    case 'B':
    case 'P':
    case 'Z':
        return 0;
    case 'E':
    case 'I':
    case 'K': {
        // Tests the whole descriptor length, but the value starts at the even offset 38, so an
        // even length also means an even value: length 42 leaves 4 bytes.
        if (length % 2 != 0)
            return IDB_LOCK_BAD_NUMERIC;
        const int32_t caller = item.type == 'E' ? s.ieee_byteorder : s.int_byteorder;
        // The value is reversed as one number: 00 00 00 07 becomes 07 00 00 00.
        if (caller != b->remote_byte_order)
            reverse(value, n);
        return 0;
    }
    case 'U':
        Buffer_MapLocalCharsetUpc(b, value, n);
        return 0;
    case 'X':
        Buffer_MapLocalCharset(b, value, n);
        return 0;
    default:
        return IDB_LOCK_BAD_NUMERIC;
    }
}

// One descriptor of length len at d: 0 or a condition.
int32_t convert_one(Buffer* b, const idb_global* g, uint8_t* d, uint32_t len) {
    const int32_t caller = idb__settings().int_byteorder;
    const int32_t server = b->remote_byte_order;
    const int32_t set = parse_set(g, d + kSetField, caller);
    if (set < 0)
        return IDB_LOCK_BAD_SET;
    // Overwrites the length word the walk has just read; the walk goes on with its own copy, so
    // the new byte order does not disturb it.
    write_i32(d, static_cast<int32_t>(len), server);
    rewrite_field(d + kSetField, set, server);
    // Length 20 stops after the set field and names no item; lengths 21 to 35 would cut the item
    // field short and are refused below.
    if (len == kItemField)
        return 0;
    if (len < kRelop)
        return IDB_LOCK_LIST_BAD;
    const int32_t item = parse_item(g, d + kItemField, caller);
    if (item < 0)
        return IDB_LOCK_BAD_ITEM;
    rewrite_field(d + kItemField, item, server);
    // "@" for the item leaves nothing to compare, so no operator or value may follow and the
    // length must be exactly 36.
    if (item == 0)
        return len == kRelop ? 0 : IDB_LOCK_LIST_BAD;
    const idb_item& it = g->items[static_cast<size_t>(item - 1)];
    if (it.count != 1)
        return IDB_LOCK_COMPOUND;
    // With "@" as the set there is no single item list to search, so membership is tested only for
    // a real set.
    if (set > 0 && !in_set(g, set, item))
        return IDB_LOCK_BAD_ITEM;
    // The length test comes first so that the operator's two bytes are read only when the
    // descriptor contains them.
    if (len < kValue || !known_relop(d + kRelop))
        return IDB_LOCK_BAD_RELOP;
    return convert_value(b, it, d + kValue, len - kValue, len);
}

} // namespace

int idb__convert_lock_descriptors(Buffer* b, const idb_global* g, uint8_t* list, uint32_t size) {
    const int32_t caller = idb__settings().int_byteorder;
    if (size < 4)
        return IDB_LOCK_LIST_BAD;
    const int32_t total = read_i32(list, caller);
    // The subtraction cannot wrap, since size is at least 4 here.
    if (total < 0 || static_cast<uint32_t>(total) > size - 4)
        return IDB_LOCK_LIST_BAD;
    write_i32(list, total, b->remote_byte_order);
    uint8_t* d = list + 4;
    uint32_t left = static_cast<uint32_t>(total);
    while (left >= 4) {
        const int32_t len = read_i32(d, caller);
        if (len < 0 || static_cast<uint32_t>(len) > left)
            return IDB_LOCK_LIST_BAD;
        if (len == 0)
            break;
        if (len < static_cast<int32_t>(kItemField))
            return IDB_LOCK_TOO_SHORT;
        if (int32_t rc = convert_one(b, g, d, static_cast<uint32_t>(len)))
            return rc;
        // Descriptors start at multiples of 4: one of length 41 takes 44 bytes.
        const uint32_t step = (static_cast<uint32_t>(len) + 3) & ~3u;
        // The last descriptor may lack its padding: with 42 bytes left and length 42 the step is
        // 44, and subtracting it would wrap the unsigned count.
        if (step >= left)
            break;
        d += step;
        left -= step;
    }
    return 0;
}
