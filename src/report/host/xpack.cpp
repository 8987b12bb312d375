// Item heads and values of a packed row.
#include "report/host/xpack.h"

#include <cctype>
#include <cstdio>
#include <cstring>

namespace rpt {

int xpack_name(char* buffer, size_t room, const char* prefix, const char* name, char type, int column) {
    char head[XPACK_NAME_MAX];
    size_t n = 0;
    auto put = [&](char c) {
        if (n < sizeof head)
            head[n] = c;
        ++n;
    };
    put(type);
    if (prefix != nullptr) {
        for (const char* p = prefix; *p != '\0'; ++p)
            put(*p);
    }
    if (name[0] != '\0') {
        unsigned char first = static_cast<unsigned char>(name[0]);
        put(static_cast<char>(prefix != nullptr ? tolower(first) : toupper(first)));
        for (const char* p = name + 1; *p != '\0'; ++p)
            put(static_cast<char>(tolower(static_cast<unsigned char>(*p))));
    }
    char tail[32];
    int t = snprintf(tail, sizeof tail, "%c%d%c", '~', column, '~');
    for (int i = 0; i < t; ++i)
        put(tail[i]);
    // The head and its NUL must fit the work area, and the head must be shorter than the room.
    if (n >= sizeof head || n >= room)
        return -1;
    memcpy(buffer, head, n);
    buffer[n] = '\0';
    return static_cast<int>(n);
}

int xpack_string(char* buffer, size_t room, const char* text, size_t length) {
    char count[32];
    int c = snprintf(count, sizeof count, "%zu~", length);
    size_t n = static_cast<size_t>(c) + length;
    if (n >= room)
        return -1;
    memcpy(buffer, count, static_cast<size_t>(c));
    if (length > 0)
        memcpy(buffer + c, text, length);
    return static_cast<int>(n);
}

} // namespace rpt
