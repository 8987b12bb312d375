// Bytes written out by tests, field by field, in either byte order, independently of the codecs
// under test (one codec fault must not pass both sides), and read back the same way. A frame puts
// the four-byte big-endian length prefix of the wire in front. One test thread owns each writer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <utility>
#include <vector>

namespace vrex_test {

using Bytes = std::vector<std::uint8_t>;

enum class ByteOrder { Big, Little };

class ByteWriter {
  public:
    explicit ByteWriter(ByteOrder order = ByteOrder::Little, Bytes start = {})
        : order_(order), b_(std::move(start)) {}

    ByteWriter& u8(std::uint8_t v);
    ByteWriter& u16(std::uint16_t v);
    ByteWriter& u32(std::uint32_t v);
    ByteWriter& i16(std::int16_t v) { return u16(static_cast<std::uint16_t>(v)); }
    ByteWriter& i32(std::int32_t v) { return u32(static_cast<std::uint32_t>(v)); }
    ByteWriter& raw(const Bytes& bytes);
    ByteWriter& text(std::string_view s); // the characters, no terminator
    ByteWriter& zeros(std::size_t n);

    const Bytes& bytes() const { return b_; }
    std::size_t size() const { return b_.size(); }
    // The bytes as one frame: big-endian length prefix, then the bytes.
    Bytes frame() const;

  private:
    ByteOrder order_;
    Bytes b_;
};

// A frame of body: big-endian length prefix, then the body.
Bytes frame_of(const Bytes& body);

// The 16- or 32-bit value at offset at of b in the given order (the caller checks the size).
std::uint16_t load16(const Bytes& b, std::size_t at, ByteOrder order);
std::uint32_t load32(const Bytes& b, std::size_t at, ByteOrder order);

} // namespace vrex_test
