// Hex text and single-element encode/decode for the protocol tests.
#include "wire_bytes.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>

namespace vrex_test {

// Turns hex text into bytes and back, and runs one element through PutElement into a buffer sized
// by ElementSize, or through GetElement over a bounded copy, so that a test can compare exact
// bytes.
Bytes hex(const std::string& text) {
    Bytes out;
    std::string digits;
    for (char c : text)
        if (c != ' ' && c != '\n')
            digits += c;
    for (size_t i = 0; i + 1 < digits.size(); i += 2)
        out.push_back(static_cast<uint8_t>(std::stoul(digits.substr(i, 2), nullptr, 16)));
    return out;
}

std::string to_hex(const Bytes& bytes) {
    std::string out;
    char b[4];
    for (size_t i = 0; i < bytes.size(); ++i) {
        std::snprintf(b, sizeof b, i ? " %02x" : "%02x", bytes[i]);
        out += b;
    }
    return out;
}

Bytes encode(vrexdrv::AbstractElement& element) {
    const uint32_t size = element.ElementSize();
    // Eight spare bytes let a PutElement that writes slightly past ElementSize show up as a
    // position mismatch instead of overrunning the heap buffer.
    Bytes out(size + 8, 0xEE);
    uint8_t* position = out.data();
    int32_t kind = -1;
    EXPECT_EQ(element.PutElement(position, kind), 1);
    EXPECT_EQ(static_cast<size_t>(position - out.data()), size) << "ElementSize and PutElement disagree";
    out.resize(size);
    return out;
}

Decoded decode(vrexdrv::AbstractElement& element, const Bytes& bytes) {
    // Empty input still allocates one byte, but the end passed below then equals the start, so no
    // byte counts as readable.
    auto copy = std::make_unique<uint8_t[]>(bytes.empty() ? 1 : bytes.size());
    std::copy(bytes.begin(), bytes.end(), copy.get());
    const uint8_t* position = copy.get();
    Decoded d;
    d.ok = element.GetElement(position, copy.get() + bytes.size(), d.kind);
    d.consumed = static_cast<size_t>(position - copy.get());
    return d;
}

} // namespace vrex_test
