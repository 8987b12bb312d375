// The connection-string tokenizer and the trace copy that leaves secrets out.
#include <strings.h>

#include <algorithm>
#include <cctype>
#include <cstring>

#include "driver/connect/connect_string.h"

namespace vrexdrv {
namespace {

constexpr size_t kKeyLimit = 31;
constexpr size_t kValueLimit = 1023;

bool IsSpace(char ch) {
    return std::isspace(static_cast<unsigned char>(ch)) != 0;
}

// One entry of a string: its key (cut to kKeyLimit) and where its value lies.
struct Entry {
    char key[kKeyLimit + 1];
    const char* value;
    size_t value_span; // the whole value as written (inside its braces)
    bool braced;       // a "}}" inside the span stands for one "}"
    const char* end;   // where the entry's text ends (its ";" or the end of the string)
};

// The "}" that closes a braced value starting at p: the first one not doubled, or null.
const char* ClosingBrace(const char* p) {
    for (const char* close = std::strchr(p, '}'); close != nullptr; close = std::strchr(close + 2, '}')) {
        if (close[1] != '}')
            return close;
    }
    return nullptr;
}

// Copies at most limit characters of the entry's value, a doubled "}" of a braced value as one;
// returns how many were written.
size_t CopyValue(const Entry& entry, char* out, size_t limit) {
    size_t n = 0;
    for (size_t i = 0; i < entry.value_span && n < limit; ++i, ++n) {
        out[n] = entry.value[i];
        if (entry.braced && entry.value[i] == '}')
            ++i; // the second of the pair
    }
    return n;
}

enum class Scan { Entry, End, GiveUp };

// Reads the entry at p and moves p past it. End: no entry is left; GiveUp: a doubled "=" or a
// brace that is never closed ends the reading of the whole string.
Scan NextEntry(const char*& p, Entry& entry) {
    while (*p == '"' || *p == ';' || IsSpace(*p))
        ++p;
    if (*p == '\0')
        return Scan::End;
    size_t n = 0;
    while (*p != '\0' && *p != '=' && !IsSpace(*p)) {
        if (n < kKeyLimit)
            entry.key[n++] = *p;
        ++p;
    }
    entry.key[n] = '\0';
    while (IsSpace(*p))
        ++p;
    if (*p == '=')
        ++p;
    while (IsSpace(*p))
        ++p;
    if (*p == '=')
        return Scan::GiveUp;
    if (*p == '\0')
        return Scan::End;
    if (*p == '{') {
        entry.value = ++p;
        entry.braced = true;
        const char* close = ClosingBrace(p);
        if (close == nullptr)
            return Scan::GiveUp;
        entry.value_span = static_cast<size_t>(close - p);
        const char* next = std::strchr(close, ';');
        entry.end = next != nullptr ? next : close + std::strlen(close);
        p = next != nullptr ? next + 1 : entry.end;
    } else {
        entry.value = p;
        entry.braced = false;
        while (*p != '\0' && *p != ';' && *p != '"')
            ++p;
        entry.value_span = static_cast<size_t>(p - entry.value);
        if (*p == '"') {
            const char* next = std::strchr(p, ';');
            p = next != nullptr ? next : p + std::strlen(p);
        }
        entry.end = p;
    }
    return Scan::Entry;
}

bool IsSecretKey(const char* key) {
    return strcasecmp(key, "PWD") == 0 || strcasecmp(key, "DbSpec") == 0;
}

} // namespace

int32_t GetConnectStringValue(const char* string, const char* keyword, char* buffer, int32_t size) {
    if (string == nullptr)
        return -1;
    const char* p = string;
    Entry entry;
    while (NextEntry(p, entry) == Scan::Entry) {
        if (strcasecmp(entry.key, keyword) != 0)
            continue;
        if (size <= 0)
            return 0;
        const size_t n = CopyValue(entry, buffer, std::min(kValueLimit, static_cast<size_t>(size - 1)));
        buffer[n] = '\0';
        return static_cast<int32_t>(n);
    }
    return -1;
}

std::string MaskConnectString(const char* string) {
    static constexpr const char* kHidden = "********";
    std::string out;
    if (string == nullptr)
        return out;
    const char* p = string;
    const char* copied = string;
    Entry entry;
    for (;;) {
        const Scan scan = NextEntry(p, entry);
        if (scan == Scan::End)
            break;
        if (scan == Scan::GiveUp) {
            // The reader stops here; the rest may still hold a secret the user meant to give.
            out.append(copied, static_cast<size_t>(p - copied));
            out += kHidden;
            return out;
        }
        if (!IsSecretKey(entry.key))
            continue;
        out.append(copied, static_cast<size_t>(entry.value - copied));
        out += kHidden;
        // What the reader skips after the value goes too: it may be the rest of a password.
        copied = entry.end;
    }
    out.append(copied);
    return out;
}

} // namespace vrexdrv
