// Record layouts through DBINFO: the set description (-202), the set's item numbers (104) and each
// item's description (102).
#include "set_layout.h"

#include <cstdlib>
#include <cstring>

#include "dbclient/idb.h"

namespace example {

std::string trimmed(const char* p, std::size_t n) {
    // Works from the end only, so blanks inside the name stay; a field of nothing but blanks and
    // NULs gives an empty string.
    while (n > 0 && (p[n - 1] == ' ' || p[n - 1] == '\0'))
        --n;
    return std::string(p, n);
}

int32_t int_at(const uint8_t* p) {
    int32_t v;
    // p may point at any byte of an answer buffer, so the integer is copied out instead of read
    // through a cast pointer.
    std::memcpy(&v, p, 4);
    return v;
}

bool load_set_layout(uint32_t db, const void* set, SetLayout& out, int32_t* status) {
    // 104 answers a count and one word per item: at most 1200 items fit in this buffer.
    std::vector<uint8_t> buf(8192);
    // Every DBINFO answer lands in the same buffer, so what is needed from one must be copied out
    // before the next call.
    if (idb_info(db, set, -202, status, buf.data()) != 0)
        return false;
    out.name = trimmed(reinterpret_cast<const char*>(buf.data()), 16);
    out.type = static_cast<char>(buf[16]);
    out.rec_len = int_at(buf.data() + 20);
    if (idb_info(db, set, 104, status, buf.data()) != 0)
        return false;
    std::vector<int32_t> numbers;
    // The words follow the 4-byte count, so number i lies at 4 + 4 * i. The sign is dropped: -7 is
    // looked up as item 7.
    for (int32_t i = 0, n = int_at(buf.data()); i < n; ++i)
        numbers.push_back(std::abs(int_at(buf.data() + 4 + 4 * i)));
    // From here a failing item lookup leaves out with only the items read so far, so callers may
    // use it only after true.
    out.items.clear();
    for (int32_t number : numbers) {
        if (idb_info(db, &number, 102, status, buf.data()) != 0)
            return false;
        Item it;
        it.name = trimmed(reinterpret_cast<const char*>(buf.data()), 16);
        it.type = static_cast<char>(buf[16]);
        it.size = int_at(buf.data() + 20);
        it.count = int_at(buf.data() + 24);
        it.flags = static_cast<uint32_t>(int_at(buf.data() + 28));
        out.items.push_back(it);
    }
    return true;
}

const char* set_kind(char type) {
    return type == 'D' ? "detail" : type == 'A' ? "automatic master" : "manual master";
}

int item_offset(const SetLayout& layout, const std::string& name, const Item** item) {
    int at = 0;
    for (const Item& it : layout.items) {
        if (it.name == name) {
            *item = &it;
            return at;
        }
        // An item takes size times count bytes: after one element of 4 bytes and three of 2, the
        // next item starts at 10. This holds only while items stay in record order.
        at += it.size * it.count;
    }
    *item = nullptr;
    return -1;
}

} // namespace example
