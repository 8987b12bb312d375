// The server's counted string: a length and a zero-terminated copy that may itself hold zero bytes
// (assigned from bytes with a length), with the comparisons the protocol needs: equality with a
// text, ordering, lookup in a comma-separated list and search-pattern matching (LIKE).
//
// Threads: a String belongs to one thread; the functions keep no state.
#pragma once

#include <cstdint>
#include <memory>

class String {
  public:
    String() = default;
    ~String() = default;
    String(const String&) = delete;
    String& operator=(const String&) = delete;

    // A copy of text (none: empty); on allocation failure the string is left empty.
    String& operator=(const char* text);
    // Copies; false when the copy cannot be allocated (the string is then empty).
    bool SetString(const char* text);
    bool SetString(const String& other);
    bool SetString(const void* bytes, uint32_t length);
    void Clear();
    void Free() { Clear(); }

    bool IsEmpty() const { return !buf_ || buf_[0] == '\0'; }
    uint32_t Length() const { return length_; }
    // The zero-terminated copy, or none for an empty string that holds no buffer.
    const char* Data() const { return buf_.get(); }

    bool operator==(const char* text) const;
    bool operator!=(const char* text) const { return !(*this == text); }
    // 0 equal, 1 this string sorts first, 2 it sorts after (unsigned bytes, a proper prefix first).
    int Compare(const String& other) const;
    int Compare(const char* text) const;
    // True when name equals (ignoring case) one item of the comma-separated list held here.
    bool InList(const char* name) const;
    // LikeMatch with this string as the pattern.
    bool Like(int& result, const char* subject, int escape) const;

  private:
    uint32_t length_ = 0;
    std::unique_ptr<char[]> buf_;
};

// Matches subject against a LIKE pattern ('%' any run, '_' one character, escape makes the next
// pattern character ordinary; letters a-z compare without case). False when either is absent;
// otherwise true with result 0 on a match and non-zero without.
bool LikeMatch(int& result, const char* subject, const char* pattern, int escape);
