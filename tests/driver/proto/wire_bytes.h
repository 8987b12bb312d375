// Test helpers for the driver's wire elements: bytes written out as hex text (host byte order of a
// little-endian machine), and encode/decode of one element against them.
#pragma once

#include <bit>
#include <cstdint>
#include <string>
#include <vector>

#include "driver/proto/element.h"

namespace vrex_test {

using Bytes = std::vector<uint8_t>;

// "01 0a ff" -> {1, 10, 255}; blanks are ignored.
Bytes hex(const std::string& text);
std::string to_hex(const Bytes& bytes);

// Encodes the element into exactly ElementSize bytes; fails the test when PutElement writes another
// number of bytes.
Bytes encode(vrexdrv::AbstractElement& element);

struct Decoded {
    int ok = 0;
    int32_t kind = -1;
    size_t consumed = 0;
};
// Decodes from a heap copy of exactly these bytes (so a read past them shows under the sanitizer).
Decoded decode(vrexdrv::AbstractElement& element, const Bytes& bytes);

inline constexpr bool kLittleHost = std::endian::native == std::endian::little;

} // namespace vrex_test
