// Trace facility: system error numbers as text.

#include <cstring>

#include "common/gdebug.h"

namespace {

constexpr char kNoMessage[] = "No system message";

// Removes trailing white space and full stops in place.
void cut_trailing(char* text) {
    std::size_t n = std::strlen(text);
    while (n > 0 && (text[n - 1] == '.' || text[n - 1] == ' ' || text[n - 1] == '\t' || text[n - 1] == '\r' ||
                     text[n - 1] == '\n')) {
        text[--n] = '\0';
    }
}

} // namespace

const char* gdebug_syserr_text(unsigned code) {
    // One area per thread: the listener's threads format errors at the same time.
    thread_local char area[256];
    const char* msg = strerror_r(static_cast<int>(code), area, sizeof area);
    // glibc answers unknown numbers with a made-up "Unknown error N": that is no message.
    if (msg == nullptr || msg[0] == '\0' || std::strncmp(msg, "Unknown error", 13) == 0)
        return kNoMessage;
    if (msg != area) {
        std::strncpy(area, msg, sizeof area - 1);
        area[sizeof area - 1] = '\0';
    }
    cut_trailing(area);
    return area[0] != '\0' ? area : kNoMessage;
}
