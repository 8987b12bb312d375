// debug_hexdump: statement texts and protocol buffers as text lines in the trace output.
#include "engine/util/hexdump.h"

#include <unistd.h>

#include <cstdio>
#include <ctime>

#include "common/gdebug.h"

namespace {

constexpr unsigned kLineBytes = 64;
constexpr unsigned kDumpWhole = 2048; // shorter buffers are dumped whole
constexpr unsigned kEdgeBytes = 256;  // head and tail of a longer one

bool is_terminal_console(FILE* out) {
    return (out == stderr || out == stdout) && isatty(fileno(out));
}

// Lines from offset from to to (exclusive), offsets counted from the buffer's start.
void dump_lines(FILE* out, const unsigned char* data, unsigned from, unsigned to) {
    for (unsigned off = from; off < to; off += kLineBytes) {
        char text[kLineBytes + 1];
        for (unsigned i = 0; i < kLineBytes; ++i) {
            if (off + i >= to) {
                text[i] = ' ';
            } else {
                unsigned char c = data[off + i];
                text[i] = c >= 32 && c <= 126 ? static_cast<char>(c) : '.';
            }
        }
        text[kLineBytes] = '\0';
        std::fprintf(out, "%03x: |%s|\n", off, text);
    }
}

struct Dump {
    const char* title;
    const unsigned char* data;
    unsigned length;
};

// The whole dump in one go, under the trace facility's lock (see debug_hexdump).
void write_dump(FILE* out, void* arg) {
    const Dump& d = *static_cast<const Dump*>(arg);
    if (is_terminal_console(out)) {
        std::fprintf(out, "(%5u) %s: %d bytes\n", static_cast<unsigned>(getpid()), d.title,
                     static_cast<int>(d.length));
    } else {
        char stamp[64];
        std::time_t now = std::time(nullptr);
        std::tm local{};
        localtime_r(&now, &local);
        std::strftime(stamp, sizeof stamp, "%a %d %H:%M:%S", &local);
        std::fprintf(out, "%s (%5u) %s: %d bytes\n", stamp, static_cast<unsigned>(getpid()), d.title,
                     static_cast<int>(d.length));
    }
    if (d.length < kDumpWhole) {
        dump_lines(out, d.data, 0, d.length);
    } else {
        dump_lines(out, d.data, 0, kEdgeBytes);
        std::fputs("... skipped ...\n", out);
        dump_lines(out, d.data, (d.length - kEdgeBytes) & ~15u, d.length);
    }
}

} // namespace

void debug_hexdump(const char* title, const void* data, unsigned length) {
    // Other threads of the process trace at the same time: the dump goes out as one block, and
    // the output cannot be switched or closed while it is written.
    Dump d{title ? title : "", static_cast<const unsigned char*>(data), data ? length : 0u};
    gdebug_write_output(write_dump, &d);
}
