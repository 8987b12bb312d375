// The wire client's byte codec: requests are built and replies read in little-endian order, the
// byte order the client announces in its handshake. Readers never run past their bytes: a short
// or malformed reply makes the reader fail and every later read return zero values.
//
// Threads: one object per thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace wire {

class Writer {
  public:
    void u8(uint8_t v) { bytes_.push_back(v); }
    void u16(uint16_t v);
    void u32(uint32_t v);
    // A string element: 16-bit length (0xFFFF and a 32-bit length from 65535 bytes on), bytes.
    void str(std::string_view text);
    void raw(const void* data, size_t n);
    std::vector<uint8_t>& bytes() { return bytes_; }

  private:
    std::vector<uint8_t> bytes_;
};

class Reader {
  public:
    Reader(const uint8_t* data, size_t size) : data_(data), size_(size) {}
    uint8_t u8();
    uint16_t u16();
    uint32_t u32();
    int16_t i16() { return static_cast<int16_t>(u16()); }
    std::string str();
    // n bytes in place, or null (and the reader failed) when fewer are left.
    const uint8_t* take(size_t n);
    bool ok() const { return ok_; }

  private:
    const uint8_t* data_;
    size_t size_;
    size_t pos_ = 0;
    bool ok_ = true;
};

// One column of a result description.
struct Column {
    std::string name;
    uint32_t length = 0;
    int16_t sql_type = 0;
    int16_t scale = 0;
    uint16_t nullable = 0;
    std::string owner;
    uint32_t precision = 0;
    std::string table;
    uint16_t updatable = 0;
};

// One column value as it came: NULL, or its bytes (in the client's byte order).
struct Value {
    uint16_t column = 0; // the column number the element names
    bool null = true;
    std::string bytes;
};

// One parameter of an execution: its SQL type code, and its value in the wire layout of the type.
struct Parameter {
    int16_t sql_type = 0;
    bool null = true;
    std::string bytes;
};

// Reads a result description: false when malformed.
bool read_description(Reader& reader, std::vector<Column>* columns);

// Reads one FetchData element as its bytes.
bool read_raw_value(Reader& reader, Value* value);

// A value as text ("NULL" for a null value) by the SQL type of the column it names.
std::string value_text(const std::vector<Column>& columns, const Value& value);

// Reads one FetchData element as text (value_text).
bool read_value(Reader& reader, const std::vector<Column>& columns, std::string* text);

} // namespace wire
