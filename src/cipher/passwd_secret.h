// Areas that hold passwords, decoded plaintexts and key material.
//
// Such areas are overwritten before their memory is released or reused, on every path: passwords
// with 0xFF, key objects with 0x55. `passwd_wipe` is a write the compiler may not drop;
// `SecretText` is a growable text that wipes every area it gives up.
//
// Threads: any (no shared state).
#pragma once

#include <cstddef>
#include <string_view>

// Overwrites n bytes at p with the byte value, even when the area is released right after.
void passwd_wipe(void* p, std::size_t n, unsigned char value = 0xFF);

class SecretText {
  public:
    SecretText() = default;
    explicit SecretText(std::string_view text) { assign(text); }
    SecretText(const SecretText& other) { assign(other.view()); }
    SecretText& operator=(const SecretText& other);
    ~SecretText() { release(); }

    // Replace or extend the text; returns false (text unchanged) when memory is short. The
    // appended text must not lie inside this one.
    bool assign(std::string_view text);
    bool append(std::string_view text);
    // Wipes and empties the text (the area is kept).
    void clear();
    // Makes the text n NUL bytes and returns its writable area (n+1 bytes), or null when memory
    // is short (text unchanged). Used as a working area for secrets.
    char* resize(std::size_t n);
    void swap(SecretText& other) noexcept;

    const char* c_str() const { return data_ != nullptr ? data_ : ""; }
    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    std::string_view view() const { return {c_str(), size_}; }

  private:
    bool reserve(std::size_t n);
    void release();

    char* data_ = nullptr;
    std::size_t size_ = 0;
    std::size_t cap_ = 0;
};
