// The counted string and its comparisons (see cql_string.h).
#include "server/proto/cql_string.h"

#include "common/alloc_seam.h"

#include <cstring>
#include <new>

namespace {

int to_lower(unsigned char c) {
    return c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c;
}

// Compares two byte runs as the protocol orders them: 0 equal, 1 a first, 2 a after.
int compare_bytes(const char* a, uint32_t alen, const char* b, uint32_t blen) {
    const uint32_t n = alen < blen ? alen : blen;
    if (n) {
        const int c = std::memcmp(a, b, n);
        if (c != 0)
            return c < 0 ? 1 : 2;
    }
    if (alen == blen)
        return 0;
    return alen < blen ? 1 : 2;
}

bool equal_ignoring_case(const char* a, const char* b) {
    for (; *a && *b; ++a, ++b)
        if (to_lower(static_cast<unsigned char>(*a)) != to_lower(static_cast<unsigned char>(*b)))
            return false;
    return *a == *b;
}

// The longest item InList compares; a longer one never equals a name.
constexpr size_t kMaxListItem = 99;

} // namespace

String& String::operator=(const char* text) {
    SetString(text);
    return *this;
}

bool String::SetString(const char* text) {
    if (!text) {
        Clear();
        return true;
    }
    return SetString(text, static_cast<uint32_t>(std::strlen(text)));
}

bool String::SetString(const String& other) {
    if (&other == this)
        return true;
    if (!other.buf_) {
        Clear();
        return true;
    }
    return SetString(other.buf_.get(), other.length_);
}

bool String::SetString(const void* bytes, uint32_t length) {
    Clear();
    if (alloc_seam_fails())
        return false;
    std::unique_ptr<char[]> copy(new (std::nothrow) char[size_t{length} + 1]);
    if (!copy)
        return false;
    if (length)
        std::memcpy(copy.get(), bytes, length);
    copy[length] = '\0';
    buf_ = std::move(copy);
    length_ = length;
    return true;
}

void String::Clear() {
    buf_.reset();
    length_ = 0;
}

bool String::operator==(const char* text) const {
    const uint32_t tlen = text ? static_cast<uint32_t>(std::strlen(text)) : 0;
    const uint32_t len = buf_ ? length_ : 0;
    return len == tlen && (len == 0 || std::memcmp(buf_.get(), text, len) == 0);
}

int String::Compare(const String& other) const {
    return compare_bytes(buf_.get(), buf_ ? length_ : 0, other.buf_.get(), other.buf_ ? other.length_ : 0);
}

int String::Compare(const char* text) const {
    const uint32_t tlen = text ? static_cast<uint32_t>(std::strlen(text)) : 0;
    return compare_bytes(buf_.get(), buf_ ? length_ : 0, text, tlen);
}

bool String::InList(const char* name) const {
    if (!name || IsEmpty())
        return false;
    const char* p = buf_.get();
    char item[kMaxListItem + 1];
    while (*p) {
        if (*p == '\'')
            ++p;
        size_t n = 0;
        bool too_long = false;
        for (; *p && *p != ',' && *p != '\''; ++p) {
            if (n < kMaxListItem)
                item[n++] = *p;
            else
                too_long = true;
        }
        item[n] = '\0';
        if (*p == '\'')
            ++p;
        if (*p == ',')
            ++p;
        if (!too_long && equal_ignoring_case(item, name))
            return true;
    }
    return false;
}

bool String::Like(int& result, const char* subject, int escape) const {
    return LikeMatch(result, subject, buf_.get(), escape);
}

namespace {

// True when subject matches pattern to their ends. Walks both once, remembering the last '%': on a
// mismatch the subject run that '%' covers grows by one and matching resumes behind it (a later
// '%' supersedes an earlier one), so the time is bounded by the product of the lengths.
bool like_whole(const unsigned char* s, const unsigned char* p, int escape) {
    const unsigned char* star_p = nullptr; // the pattern behind the last run of '%'
    const unsigned char* star_s = nullptr; // where the subject resumes when backing up to it
    for (;;) {
        if (*p == '%') {
            while (*p == '%')
                ++p;
            star_p = p;
            star_s = s;
            continue;
        }
        if (!*p && !*s)
            return true;
        bool step = false;
        const unsigned char* after = p + 1;
        if (*p == '_') {
            step = *s != 0;
        } else if (*p) {
            const unsigned char* lit = p;
            // An escape as the last pattern character stands for itself.
            if (escape != 0 && *p == static_cast<unsigned char>(escape) && p[1]) {
                lit = p + 1;
                after = p + 2;
            }
            step = *s && to_lower(*s) == to_lower(*lit);
        }
        if (step) {
            ++s;
            p = after;
            continue;
        }
        if (!star_p || !*star_s)
            return false;
        s = ++star_s;
        p = star_p;
    }
}

} // namespace

bool LikeMatch(int& result, const char* subject, const char* pattern, int escape) {
    if (!subject || !pattern)
        return false;
    result = like_whole(reinterpret_cast<const unsigned char*>(subject),
                        reinterpret_cast<const unsigned char*>(pattern), escape)
                 ? 0
                 : 1;
    return true;
}
