// The report engine's trace facility.

#include "report/util/debug.h"

#include <cstdarg>
#include <cstring>
#include <ctime>
#include <unistd.h>

#include "common/gdebug.h"

namespace rpt {
namespace {

// Filters trace lines by one level per letter and writes them to a single shared stream. Nothing
// is written until debug_set_output has set a stream, and dumps ignore the levels. Setting the
// stream before the flags lets a log file receive the header that shows them. Each write ends with
// a flush, so the text has left the stdio buffer if the process then aborts.
constexpr int kLetters = 26;
constexpr int kTextSize = 65536; // one formatted trace text
constexpr int kDumpWidth = 64;
constexpr int kDumpLongAt = 2048; // from this size on only head and tail are dumped
constexpr int kDumpHead = 256;

signed char g_levels[kLetters];
std::FILE* g_stream = nullptr;
char g_text[kTextSize];

void dump_line(std::FILE* out, const unsigned char* data, int offset, int count) {
    std::fprintf(out, "%03x: |", offset);
    // Runs the full width even for a short last row, so blanks keep the closing bar aligned.
    for (int i = 0; i < kDumpWidth; ++i) {
        int c = i < count ? data[offset + i] : ' ';
        std::fputc(c >= 32 && c <= 126 ? c : '.', out);
    }
    std::fputs("|\n", out);
}

void dump_range(std::FILE* out, const unsigned char* data, int from, int to) {
    for (int offset = from; offset < to; offset += kDumpWidth) {
        int count = to - offset < kDumpWidth ? to - offset : kDumpWidth;
        dump_line(out, data, offset, count);
    }
}

} // namespace

bool debug_enabled(int letter, int level) {
    // The range test must come first, as it keeps the index within 0 to 25.
    return letter >= 'A' && letter <= 'Z' && g_levels[letter - 'A'] >= level;
}

void debug_print(int letter, int level, const char* fmt, ...) {
    if (!debug_enabled(letter, level))
        return;
    va_list ap;
    va_start(ap, fmt);
    std::vsnprintf(g_text, sizeof g_text, fmt, ap);
    va_end(ap);
    if (g_stream == nullptr)
        return;
    const char* text = g_text;
    if (*text == '\n') {
        std::fputc('\n', g_stream);
        ++text;
    }
    std::fprintf(g_stream, "(%5d) %c%d: %s\n", static_cast<int>(getpid()), letter, level, text);
    std::fflush(g_stream);
}

void debug_dump(const char* title, const void* data, int size) {
    if (g_stream == nullptr)
        return;
    std::fprintf(g_stream, "(%5d) %s: %d bytes\n", static_cast<int>(getpid()), title, size);
    const auto* bytes = static_cast<const unsigned char*>(data);
    if (bytes != nullptr && size > 0) {
        if (size >= kDumpLongAt) {
            dump_range(g_stream, bytes, 0, kDumpHead);
            std::fputs("... skipped ...\n", g_stream);
            // The tail starts at a multiple of 16 and so holds 256 to 271 bytes: for size 3000,
            // 2744 rounds down to 2736, leaving 264.
            dump_range(g_stream, bytes, (size - kDumpHead) / 16 * 16, size);
        } else {
            dump_range(g_stream, bytes, 0, size);
        }
    }
    std::fflush(g_stream);
}

void debug_set_output(std::FILE* stream) {
    // Without this, setting the current stream again would close it and keep the dead pointer.
    if (stream == g_stream)
        return;
    if (g_stream != nullptr && g_stream != stderr && g_stream != stdout)
        std::fclose(g_stream);
    g_stream = stream;
}

void debug_set_flags(const char* flags) {
    gdebug_parse_flag_levels(flags, g_levels);
    // The new levels already apply here; only the header is skipped.
    if (flags == nullptr || flags[0] == '\0' || g_stream == nullptr || g_stream == stderr)
        return;
    char stamp[40];
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    // On 0 the buffer's contents are unspecified, so it is emptied before printing.
    if (std::strftime(stamp, sizeof stamp, "%c", &local) == 0)
        stamp[0] = '\0';
    std::fprintf(g_stream, "\n** %s", stamp);
    std::fprintf(g_stream, "   Flags = [%s]\n\n", flags);
    std::fflush(g_stream);
}

void debug_init(const char* flags, std::FILE* stream) {
    debug_set_output(stream);
    debug_set_flags(flags);
}

} // namespace rpt
