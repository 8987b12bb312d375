// Trace levels, flag parsing, the start banner and the line writers.
#include "driver/base/trace.h"

#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <cstdarg>
#include <cstring>
#include <ctime>

namespace vrexdrv {

namespace {

// Writes trace lines to one shared stream, filtered by a level kept for each class letter.
// dbg_open fills the levels from a flag string before it swaps the stream in; after that
// dbg_printf tests both through dbg_enabled, then formats, stamps and flushes. The value, argument
// and return-code helpers all end in dbg_printf, while dbg_dump writes to the stream itself.
constexpr int kLetters = 26;
std::atomic<signed char> g_levels[kLetters];
using trace_detail::g_stream;

constexpr int kLineMax = 1024; // a formatted line holds at most 1023 characters
constexpr int kValueMax = 80;

bool is_standard(std::FILE* f) {
    return f == stdin || f == stdout || f == stderr;
}

signed char level_of(int letter) {
    // Relaxed order is enough because each level stands alone and no other data is published
    // through it.
    return g_levels[letter - 'A'].load(std::memory_order_relaxed);
}

void set_level(int index, long level) {
    g_levels[index].store(static_cast<signed char>(level), std::memory_order_relaxed);
}

unsigned thread_id() {
    return static_cast<unsigned>(syscall(SYS_gettid));
}

void clock_text(char* out, std::size_t size) {
    const std::time_t now = std::time(nullptr);
    // localtime_r fills this local struct, so threads tracing at once do not share the static
    // buffer of localtime.
    std::tm local{};
    localtime_r(&now, &local);
    std::strftime(out, size, "%H:%M:%S", &local);
}

// "time (pid.tid) " or "time (pid) " when the thread id is 0.
void stamp(char* out, std::size_t size) {
    char now[16];
    clock_text(now, sizeof now);
    const unsigned tid = thread_id();
    if (tid == 0)
        std::snprintf(out, size, "%s (%u)", now, static_cast<unsigned>(getpid()));
    else
        std::snprintf(out, size, "%s (%u.%u)", now, static_cast<unsigned>(getpid()), tid);
}

// Reads letters with an optional decimal level, from left to right, a later flag overriding an
// earlier one. "A2N" gives A level 2 and N level 1; "*1A3" sets every letter to 1 and then A to 3,
// whereas "A3*1" leaves A at 1. Null or empty flags leave every level 0.
void parse_flags(const char* flags) {
    for (int i = 0; i < kLetters; ++i)
        set_level(i, 0);
    const char* p = flags;
    while (p && *p) {
        const char c = *p++;
        long level = 1;
        if (std::isdigit(static_cast<unsigned char>(*p))) {
            level = 0;
            // The mask bounds the value at each step, so a long run of digits cannot overflow the
            // multiplication.
            while (std::isdigit(static_cast<unsigned char>(*p)))
                level = (level * 10 + (*p++ - '0')) & 0xFFFF;
        }
        if (c >= 'A' && c <= 'Z') {
            set_level(c - 'A', level);
        } else if (c == '*') {
            for (int i = 0; i < kLetters; ++i)
                set_level(i, level);
        }
    }
}

void banner(std::FILE* f, const char* flags) {
    const std::time_t now = std::time(nullptr);
    char when[64];
    ctime_r(&now, when);
    // ctime_r ends its text with a newline, which would split the banner line.
    when[std::strcspn(when, "\n")] = '\0';
    std::fprintf(f, "\n** START: %s Vrex A.04.20 PID:%u Flags:[%s]\n\n", when,
                 static_cast<unsigned>(getpid()), flags);
    std::fflush(f);
}

} // namespace

void dbg_open(const char* flags, std::FILE* stream) {
    parse_flags(flags);
    std::FILE* old = g_stream.exchange(stream);
    // Opening the current stream again must not close it, and the standard streams belong to the
    // whole process.
    if (old && old != stream && !is_standard(old))
        std::fclose(old);
    // Empty flags suppress only the banner: the stream is already installed, so level 0 lines
    // still appear.
    if (flags && *flags && stream) {
        // Buffering is set before the banner because setvbuf must precede other operations on a
        // newly opened stream.
        if (!is_standard(stream))
            std::setvbuf(stream, nullptr, _IOLBF, 512);
        banner(stream, flags);
    }
}

bool trace_detail::level_at_least(int letter, int level) {
    // The range test comes first because the letter becomes an index into the level table.
    return letter >= 'A' && letter <= 'Z' && level_of(letter) >= level;
}

void dbg_printf(int letter, int level, const char* format, ...) {
    if (!dbg_enabled(letter, level))
        return;
    std::FILE* f = g_stream.load(std::memory_order_relaxed);
    char text[kLineMax];
    va_list ap;
    va_start(ap, format);
    std::vsnprintf(text, sizeof text, format, ap);
    va_end(ap);
    char head[64];
    stamp(head, sizeof head);
    const char* body = text;
    // A leading newline is written ahead of the stamp, so it gives a blank separator line instead
    // of parting the stamp from its text.
    if (*body == '\n') {
        std::fputc('\n', f);
        ++body;
    }
    std::fprintf(f, "%s %c%d: %s\n", head, letter, level, body);
    std::fflush(f);
}

void dbg_value(int letter, int level, const char* name, const char* text) {
    if (!text)
        dbg_printf(letter, level, " %s=<null>", name);
    else if (std::strlen(text) > kValueMax)
        dbg_printf(letter, level, " %s=\"%.*s...\"", name, kValueMax, text);
    else
        dbg_printf(letter, level, " %s=\"%s\"", name, text);
}

bool dbg_verbose() {
    for (const auto& level : g_levels)
        if (level.load(std::memory_order_relaxed) > 1)
            return true;
    return false;
}

// Levels 0 and 1 stay as they are and a 3 becomes 1, which silences the level 2 argument lines of
// TraceStringArg. A later dbg_open would set the levels afresh.
void dbg_secure_levels() {
    for (auto& level : g_levels)
        if (level.load(std::memory_order_relaxed) > 1)
            level.store(1, std::memory_order_relaxed);
}

void dbg_dump(const char* title, const void* data, unsigned size) {
    std::FILE* f = g_stream.load(std::memory_order_relaxed);
    if (!f)
        return;
    char head[64];
    stamp(head, sizeof head);
    std::fprintf(f, "%s %s\nbuffer contains %u bytes of data\n", head, title, size);
    const auto* bytes = static_cast<const unsigned char*>(data);
    // Each row shows 16 bytes. For 18 bytes the second row starts "010:", holds two hex values and
    // pads the other fourteen with three blanks each, keeping the text column aligned. Even an
    // eight-digit offset needs only 9 + 48 + 2 + 16 = 75 characters, which fits the line.
    for (unsigned row = 0; row < size; row += 16) {
        char line[96];
        int n = std::snprintf(line, sizeof line, "%03x:", row);
        for (unsigned i = row; i < row + 16; ++i)
            n += i < size ? std::snprintf(line + n, sizeof line - n, " %02x", bytes[i])
                          : std::snprintf(line + n, sizeof line - n, "   ");
        n += std::snprintf(line + n, sizeof line - n, " |");
        // The size test precedes the byte tests, so the padding never reads past the data.
        for (unsigned i = row; i < row + 16; ++i)
            line[n++] = i >= size                                ? ' '
                        : (bytes[i] >= 0x20 && bytes[i] <= 0x7E) ? static_cast<char>(bytes[i])
                                                                 : '.';
        line[n] = '\0';
        std::fprintf(f, "%s|\n", line);
    }
    std::fflush(f);
}

void TraceStringArg(const char* name, const char* text, SQLLEN length) {
    if (!dbg_enabled('A', 2))
        return;
    if (!text) {
        dbg_printf('A', 2, " %s=<null>", name);
        return;
    }
    if (length == SQL_NULL_DATA) {
        dbg_printf('A', 2, " %s=<null data>", name);
        return;
    }
    // SQL_NTS means the text is terminated; other negative lengths show as empty. With an explicit
    // length the text needs no terminator, since the precision limits what is read.
    const SQLLEN n = length == SQL_NTS ? static_cast<SQLLEN>(std::strlen(text)) : (length < 0 ? 0 : length);
    // Cutting here also keeps the cast to int below within range.
    if (n > kValueMax)
        dbg_printf('A', 2, " %s=[%.*s...]", name, kValueMax, text);
    else
        dbg_printf('A', 2, " %s=[%.*s]", name, static_cast<int>(n), text);
}

void TraceReturnCodeLine(SQLRETURN code) {
    const char* name = nullptr;
    switch (code) {
    case SQL_SUCCESS:
        name = "SQL_SUCCESS";
        break;
    case SQL_SUCCESS_WITH_INFO:
        name = "SQL_SUCCESS_WITH_INFO";
        break;
    case SQL_STILL_EXECUTING:
        name = "SQL_STILL_EXECUTING";
        break;
    case SQL_NEED_DATA:
        name = "SQL_NEED_DATA";
        break;
    // ODBC 2 calls this same value SQL_NO_DATA_FOUND.
    case SQL_NO_DATA:
        name = "SQL_NO_DATA_FOUND";
        break;
    case SQL_ERROR:
        name = "SQL_ERROR";
        break;
    default:
        break;
    }
    if (name)
        dbg_printf('A', 2, "Return code: %s\n", name);
    else
        dbg_printf('A', 2, "Return code: %d (unknown)\n", static_cast<int>(code));
}

} // namespace vrexdrv
