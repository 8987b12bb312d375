// Private-profile reads over the ini reader, one lock around each use of it.
#include "platform/profile.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "platform/ini.h"

namespace {

std::mutex g_reader_lock;

// Longest value the reader hands out in one piece.
constexpr int kValueRoom = 1024;
constexpr int kNameRoom = 256;

bool same_nocase(const char* upper_name, const char* key) {
    for (; *upper_name && *key; ++upper_name, ++key) {
        char k = *key;
        if (k >= 'a' && k <= 'z')
            k = static_cast<char>(k - 'a' + 'A');
        if (*upper_name != k)
            return false;
    }
    return *upper_name == *key;
}

// The key's value into value; false when the file, section or key is missing.
bool find_value(const char* section, const char* key, const char* path, char (&value)[kValueRoom]) {
    if (!path || !section || !*section || !key)
        return false;
    std::lock_guard<std::mutex> hold(g_reader_lock);
    const int h = Ini::Open(path, section);
    if (h < 0)
        return false;
    bool found = false;
    char name[kNameRoom];
    // A file without the section is left at its end, so the loop ends at once.
    while (!found && Ini::NextEntry(h, name, sizeof name, value, sizeof value) == 0)
        found = same_nocase(name, key);
    Ini::Close(h);
    return found;
}

} // namespace

int platform_profile_string(const char* section, const char* key, const char* default_value, char* buf,
                            int size, const char* path) {
    if (!buf || size <= 0)
        return 0;
    char value[kValueRoom];
    const char* text = find_value(section, key, path, value) ? value : (default_value ? default_value : "");
    std::size_t n = std::strlen(text);
    if (n > static_cast<std::size_t>(size - 1))
        n = static_cast<std::size_t>(size - 1);
    std::memcpy(buf, text, n);
    buf[n] = '\0';
    return static_cast<int>(n);
}

int platform_profile_int(const char* section, const char* key, int default_value, const char* path) {
    char value[kValueRoom];
    if (!find_value(section, key, path, value))
        return default_value;
    const long n = std::strtol(value, nullptr, 10);
    return static_cast<int>(std::clamp<long>(n, INT_MIN, INT_MAX));
}
