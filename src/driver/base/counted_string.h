// String: the driver's counted text {length, owned NUL-terminated buffer} for every name, setting
// and message it keeps. Every setter and Concatenate drops trailing blanks (0x20 only) of the text
// it takes and answers 1, or 0 when memory runs out (callers turn 0 into "HY001").
//
// Threads: none; a string belongs to one object.
#pragma once

#include <cstdint>
#include <memory>

namespace vrexdrv {

class String {
  public:
    // The ODBC null-data and null-terminated length values.
    static constexpr int32_t NULL_DATA = -1;
    static constexpr int32_t NTS = -3;

    String() = default;
    // Copies the text unchanged, trailing blanks included; null gives the empty string.
    explicit String(const char* text);
    String(const String&) = delete;
    String& operator=(const String&) = delete;

    int SetString(const String& other);
    int SetString(const char* text);
    int SetString(const char* text, int16_t length);
    int SetString(const char* text, int32_t length);
    int Concatenate(const String& other);
    int Concatenate(const char* text);
    void Clear();

    uint32_t Length() const { return length_; }
    // The text, or null for a string that was never set or was cleared.
    const char* Buffer() const { return buffer_.get(); }
    // The text, or "" when there is no buffer.
    const char* Text() const { return buffer_ ? buffer_.get() : ""; }

  private:
    int Append(const char* text, uint32_t length);

    uint32_t length_ = 0;
    std::unique_ptr<char[]> buffer_;
};

} // namespace vrexdrv
