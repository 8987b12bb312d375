// String setters: blanks cut from the end of what is taken, allocation failures answered with 0.
#include "driver/base/counted_string.h"

#include <cstring>
#include <new>
#include <utility>

#include "common/alloc_seam.h"
#include "driver/base/trace.h"

namespace vrexdrv {

namespace {

// Room for size characters, or null when memory is short (or the test seam says so).
std::unique_ptr<char[]> alloc_chars(uint32_t size) {
    if (alloc_seam_fails())
        return nullptr;
    return std::unique_ptr<char[]>(new (std::nothrow) char[size]);
}

// Counts back to the last character that is not 0x20: "ab  " with length 4 gives 2, and a text of
// blanks gives 0. The length is tested first, so a null text with length 0 is not read.
uint32_t without_trailing_blanks(const char* text, uint32_t length) {
    while (length > 0 && text[length - 1] == ' ')
        --length;
    return length;
}

} // namespace

String::String(const char* text) {
    if (!text)
        return;
    const auto n = static_cast<uint32_t>(std::strlen(text));
    buffer_ = alloc_chars(n + 1);
    // A constructor has no result to return, so a failed allocation leaves the empty string that a
    // null text also gives.
    if (!buffer_)
        return;
    std::memcpy(buffer_.get(), text, n + 1);
    length_ = n;
}

int String::SetString(const String& other) {
    return SetString(other.Buffer(), static_cast<int32_t>(other.length_));
}

int String::SetString(const char* text) {
    return SetString(text, NTS);
}

int String::SetString(const char* text, int16_t length) {
    // Widening keeps the sign, so -3 still arrives as NTS.
    return SetString(text, static_cast<int32_t>(length));
}

// The old text goes first, so a failed allocation leaves the string empty. A null text or a
// negative length other than NTS stores an empty text in a one-byte buffer.
int String::SetString(const char* text, int32_t length) {
    Clear();
    uint32_t n = 0;
    if (text && length == NTS)
        n = static_cast<uint32_t>(std::strlen(text));
    else if (text && length > 0)
        n = static_cast<uint32_t>(length);
    n = without_trailing_blanks(text, n);
    const uint32_t size = n + 1;
    auto buf = alloc_chars(size);
    if (!buf) {
        dbg_printf('X', 2, "String::SetString() failed, line=%d, alloc=%u", __LINE__, size);
        return 0;
    }
    if (n > 0)
        std::memcpy(buf.get(), text, n);
    buf[n] = '\0';
    buffer_ = std::move(buf);
    length_ = n;
    return 1;
}

int String::Concatenate(const String& other) {
    return Append(other.Buffer(), other.length_);
}

int String::Concatenate(const char* text) {
    // Null adds nothing and counts as success.
    return text ? Append(text, static_cast<uint32_t>(std::strlen(text))) : 1;
}

// Builds the joined text in a new buffer and moves it in only when complete, so a failure keeps
// the old text and a string can be appended to itself. "ab" plus "cd " gives length 4 in 5 bytes.
int String::Append(const char* text, uint32_t length) {
    const uint32_t n = text ? without_trailing_blanks(text, length) : 0;
    const uint32_t size = length_ + n + 1;
    auto buf = alloc_chars(size);
    if (!buf) {
        dbg_printf('X', 2, "String::Concatenate() failed, line=%d, alloc=%u", __LINE__, size);
        return 0;
    }
    // An empty string may have no buffer, and memcpy must not be given a null pointer.
    if (length_ > 0)
        std::memcpy(buf.get(), buffer_.get(), length_);
    if (n > 0)
        std::memcpy(buf.get() + length_, text, n);
    buf[length_ + n] = '\0';
    buffer_ = std::move(buf);
    length_ += n;
    return 1;
}

void String::Clear() {
    buffer_.reset();
    length_ = 0;
}

} // namespace vrexdrv
