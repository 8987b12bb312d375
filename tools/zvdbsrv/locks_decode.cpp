// zvdbsrv lock descriptors: checking and decoding the descriptor list of lock and unlock requests
// (see locks.h). Every length and number comes from the peer and is checked before use.
#include <algorithm>
#include <cstring>

#include "common/bytes.h"
#include "dbproto/conditions.h"
#include "zvdbsrv/locks.h"

namespace {

// Byte offsets within a descriptor, whose own length sits at 0: set field at 4, item field at 20,
// relation at 36, value from 38 to the descriptor's end.
constexpr size_t kSetField = 4, kItemField = 20, kRelop = 36, kValue = 38;

// A number with its top bit set comes out negative, so callers test for that before widening to
// size_t.
int32_t read_i32(const uint8_t* p, uint32_t order) {
    return static_cast<int32_t>(load32(p, static_cast<int32_t>(order)));
}

// "= ", " =", "<=", ">=", "EQ", "eq", "LE", "le", "GE", "ge" as '=', '<' or '>'; 0 for others.
char relop(const uint8_t* p) {
    static const struct {
        char text[3];
        char op;
    } kOps[] = {
        {"= ", '='}, {" =", '='}, {"<=", '<'}, {">=", '>'}, {"EQ", '='},
        {"eq", '='}, {"LE", '<'}, {"le", '<'}, {"GE", '>'}, {"ge", '>'},
    };
    for (const auto& o : kOps)
        if (std::memcmp(p, o.text, 2) == 0)
            return o.op;
    return 0;
}

} // namespace

// Walks the list once, appending one lock per descriptor, and stops at the first error. Locks
// decoded before the error stay in the output, so it is meaningful only when the result is 0.
int32_t zv_lock_decode_list(const uint8_t* p, size_t n, const ZvSchema& schema, uint32_t byte_order,
                            bool (*can_use)(const void* ctx, int setno, int& set), const void* use_ctx,
                            std::vector<ZvLock>& locks) {
    locks.clear();
    if (n < 4)
        return IDB_LOCK_LIST_BAD;
    const int32_t total = read_i32(p, byte_order);
    // The total leaves out its own 4 bytes: one 20-byte descriptor gives n = 24 and total = 20. A
    // total of 0 with n = 4 is an empty list and succeeds.
    if (total < 0 || static_cast<size_t>(total) != n - 4)
        return IDB_LOCK_LIST_BAD;
    size_t pos = 4;
    while (pos < n) {
        if (n - pos < 4)
            return IDB_LOCK_LIST_BAD;
        const int32_t len = read_i32(p + pos, byte_order);
        // A zero length ends the list early; bytes after it are not looked at.
        if (len == 0)
            break;
        if (len < 0 || static_cast<size_t>(len) > n - pos)
            return IDB_LOCK_LIST_BAD;
        if (len < 20)
            return IDB_LOCK_TOO_SHORT;
        const size_t L = static_cast<size_t>(len);
        const uint8_t* d = p + pos;
        ZvLock lock;
        lock.kind = ZvLock::Kind::Set;
        if (d[kSetField] != '@' && !can_use(use_ctx, read_i32(d + kSetField, byte_order), lock.set))
            return IDB_LOCK_BAD_SET;
        if (L > 20 && L < 36)
            return IDB_LOCK_LIST_BAD;
        if (L >= 36 && d[kItemField] == '@') {
            if (L != 36)
                return IDB_LOCK_LIST_BAD;
        } else if (L >= 36) {
            const int32_t itemno = read_i32(d + kItemField, byte_order);
            if (itemno < 1 || static_cast<size_t>(itemno) > schema.items.size())
                return IDB_LOCK_BAD_ITEM;
            lock.item = itemno - 1;
            const ZvItem& it = schema.items[static_cast<size_t>(lock.item)];
            // For a lock on every set the item only has to exist in the schema.
            if (lock.set >= 0) {
                const auto& in = schema.sets[static_cast<size_t>(lock.set)].items;
                if (std::find(in.begin(), in.end(), lock.item) == in.end())
                    return IDB_LOCK_BAD_ITEM;
            }
            if (it.count != 1)
                return IDB_LOCK_COMPOUND;
            // The two relation bytes sit at 36 and 37, so 38 is the shortest length that holds
            // them.
            if (L < kValue)
                return IDB_LOCK_BAD_RELOP;
            lock.op = relop(d + kRelop);
            if (lock.op == 0)
                return IDB_LOCK_BAD_RELOP;
            lock.value.assign(d + kValue, d + L);
            if (it.type == 'E' || it.type == 'I' || it.type == 'K') {
                if (lock.value.size() != static_cast<size_t>(it.size))
                    return IDB_LOCK_BAD_NUMERIC;
                // Lock values are kept in host order: 01 2C becomes 2C 01 here.
                if (byte_order == 4321)
                    std::reverse(lock.value.begin(), lock.value.end());
            }
            // A shorter character value stands for the item's value padded with blanks.
            if ((it.type == 'X' || it.type == 'U') && lock.value.size() < static_cast<size_t>(it.size))
                lock.value.resize(static_cast<size_t>(it.size), ' ');
            // B, P and Z values are taken as sent: an empty one would reach the comparisons as no
            // bytes at all.
            if (lock.value.empty())
                return IDB_LOCK_LIST_BAD;
            lock.kind = ZvLock::Kind::Entries;
        }
        locks.push_back(std::move(lock));
        // Descriptors are padded to multiples of 4: a length of 41 advances 44. The last one may
        // lack its padding, since pos then passes n and the loop ends.
        pos += (L + 3) & ~size_t{3};
    }
    return 0;
}
