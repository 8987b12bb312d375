// Small builders shared by the item conversion tests: an item description and the bytes of a
// stored value (host-order numbers, plain text). Test-only; single-threaded.
#pragma once

#include <cstring>
#include <string>
#include <vector>

#include "engine/image/image_conv.h"

namespace item_fixture {

using Bytes = std::vector<unsigned char>;

inline ItemDesc item(int type, int size, int flags = 0, const char* name = "ITEM") {
    ItemDesc d;
    d.itemno = 1;
    d.name = name;
    d.type = type;
    d.size = size;
    d.flags = flags;
    return d;
}

template <typename T> Bytes host(T v) {
    Bytes b(sizeof v);
    std::memcpy(b.data(), &v, sizeof v);
    return b;
}

inline Bytes text(const std::string& s) {
    return Bytes(s.begin(), s.end());
}

} // namespace item_fixture
