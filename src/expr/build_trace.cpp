// The build depth counter and the trace prefix buffer.
#include "expr/build_trace.h"

#include <cstdio>
#include <cstring>

#include "common/gdebug.h"

namespace {

// Keeps one process-wide depth and formats it, with matching indentation, into a static buffer
// that the next enabled call overwrites.
int g_depth = 0;
char g_prefix[128];

} // namespace

const char* BuildTracePrefix() {
    if (!gdebug_enabled('Y', 3))
        return "";
    int n = std::snprintf(g_prefix, sizeof g_prefix, "%3d)", g_depth);
    if (n < 0)
        n = 0;
    size_t used = static_cast<size_t>(n) < sizeof g_prefix ? static_cast<size_t>(n) : sizeof g_prefix - 1;
    // One byte is held back for the terminator: at depth 5 the number takes 4 bytes, room is 123
    // and 5 blanks follow.
    size_t room = sizeof g_prefix - 1 - used;
    size_t blanks = g_depth > 0 ? static_cast<size_t>(g_depth) : 0;
    if (blanks > room)
        blanks = room;
    std::memset(g_prefix + used, ' ', blanks);
    g_prefix[used + blanks] = '\0';
    return g_prefix;
}

int build_depth() {
    return g_depth;
}

void build_depth_set(int depth) {
    g_depth = depth;
}
