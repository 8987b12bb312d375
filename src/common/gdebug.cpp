// Trace facility: level table, flag strings, output stream and the writing of one line.
// Hex dumps live in gdebug_dump.cpp, the event-log sink in gdebug_eventlog.cpp.

#include "common/gdebug.h"

#include <atomic>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <unistd.h>
#include <vector>

#include "common/gdebug_internal.h"

// Levels are 8 signed bits on purpose: 128 and above wrap negative and silence a letter.
std::atomic<signed char> gdebug_detail::g_levels[26];

namespace {

constexpr int kLetters = 26;
constexpr int kLineSize = 1024;                // one formatted trace text, NUL included
constexpr int kStampSize = 65;                 // time stamp, NUL included
constexpr std::size_t kMaxStampWork = 1 << 18; // largest strftime result looked at before the cut
constexpr char kDefaultTimeFmt[] = "%Y-%m-%d %H:%M:%S";

struct OutputState {
    FILE* stream = nullptr;
    bool console = false;
    bool no_timestamp = false;
    char* timefmt = nullptr; // owned; null means kDefaultTimeFmt
};

OutputState g_out;

bool is_console(FILE* stream) {
    return stream != nullptr && (stream == stdout || stream == stderr);
}

int letter_index(int letter) {
    return (letter >= 'A' && letter <= 'Z') ? letter - 'A' : -1;
}

// Writes one line to the stream; caller holds the output mutex.
// A text that began with a newline has it removed already; lead_newline asks for the bare
// newline in front of the line.
void write_line_locked(FILE* stream, int letter, int level, const char* text, bool lead_newline) {
    gdebug_detail::StreamHold hold(stream);
    if (lead_newline)
        std::fputc('\n', stream);
    int shown = level == 9 ? 0 : level;
    if (g_out.no_timestamp) {
        std::fprintf(stream, "%c%d: %s\n", letter, shown, text);
    } else {
        char stamp[kStampSize];
        gdebug_detail::format_stamp_locked(stamp);
        std::fprintf(stream, "%s (%5u) %c%d: %s\n", stamp, static_cast<unsigned>(getpid()), letter, shown,
                     text);
    }
    std::fflush(stream);
}

// Reads the decimal number at s (which starts with a digit); advances s past the digits.
// Saturates like strtol so an absurdly long number still ends up as some 8-bit level.
long parse_level(const char*& s) {
    long value = 0;
    while (*s >= '0' && *s <= '9') {
        int digit = *s - '0';
        value = value > (LONG_MAX - digit) / 10 ? LONG_MAX : value * 10 + digit;
        ++s;
    }
    return value;
}

void parse_flags(const char* flags) {
    signed char levels[kLetters];
    gdebug_parse_flag_levels(flags, levels);
    for (int i = 0; i < kLetters; ++i)
        gdebug_detail::g_levels[i].store(levels[i], std::memory_order_relaxed);
}

} // namespace

void gdebug_parse_flag_levels(const char* flags, signed char levels[26]) {
    for (int i = 0; i < kLetters; ++i)
        levels[i] = 0;
    if (flags == nullptr)
        return;
    const char* s = flags;
    while (*s != '\0') {
        char c = *s++;
        long value = 1;
        if (*s >= '0' && *s <= '9')
            value = parse_level(s);
        auto level = static_cast<signed char>(static_cast<unsigned long>(value) & 0xFFu);
        if (c == '*') {
            for (int i = 0; i < kLetters; ++i)
                levels[i] = level;
        } else if (letter_index(c) >= 0) {
            levels[letter_index(c)] = level;
        }
    }
}

bool gdebug_flags_valid(const char* flags) {
    if (flags == nullptr)
        return true;
    bool seen[kLetters] = {};
    bool any = false;
    for (const char* s = flags; *s != '\0';) {
        char c = *s++;
        if (c == ' ' || c == '\t' || c == ',')
            continue;
        int letter = letter_index(c);
        if (c == '*' ? any : letter < 0 || seen[letter])
            return false;
        if (letter >= 0)
            seen[letter] = true;
        any = true;
        const char* digits = s;
        if (*s >= '0' && *s <= '9' && (parse_level(s) > 255 || s - digits > 3))
            return false;
    }
    return true;
}

namespace gdebug_detail {

std::mutex& output_mutex() {
    static std::mutex m;
    return m;
}

FILE* stream_locked() {
    return g_out.stream;
}
bool no_timestamp_locked() {
    return g_out.no_timestamp;
}

void format_stamp_locked(char out[65]) {
    std::time_t now = std::time(nullptr);
    std::tm tm{};
    localtime_r(&now, &tm);
    const char* fmt = g_out.timefmt ? g_out.timefmt : kDefaultTimeFmt;
    // strftime gives nothing when the result does not fit, so format wide and cut to 64; a
    // configured format may yield more than the first area holds.
    char first[512];
    std::vector<char> larger;
    const char* wide = first;
    std::size_t n = std::strftime(first, sizeof first, fmt, &tm);
    for (std::size_t size = 8 * sizeof first; n == 0 && fmt[0] != '\0' && size <= kMaxStampWork; size *= 8) {
        larger.resize(size);
        n = std::strftime(larger.data(), size, fmt, &tm);
        wide = larger.data();
    }
    if (n > kStampSize - 1)
        n = kStampSize - 1;
    std::memcpy(out, wide, n);
    out[n] = '\0';
}

} // namespace gdebug_detail

void gdebug_vprintf(int letter, int level, const char* fmt, va_list ap) {
    if (!gdebug_enabled(letter, level))
        return;
    // A line buffer per call: threads never share one, and vsnprintf cuts long texts.
    char line[kLineSize];
    std::vsnprintf(line, sizeof line, fmt, ap);
    gdebug_emit(letter, level, line);
}

void gdebug_printf(int letter, int level, const char* fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    gdebug_vprintf(letter, level, fmt, ap);
    va_end(ap);
}

void gdebug_syserr(int letter, int level, unsigned code, const char* text) {
    if (!gdebug_enabled(letter, level))
        return;
    gdebug_printf(letter, level, "%s: [%d] %s", text ? text : "", static_cast<int>(code),
                  gdebug_syserr_text(code));
}

namespace {
std::atomic<gdebug_error_hook> g_error_hook{nullptr};
} // namespace

void gdebug_set_error_hook(gdebug_error_hook hook) {
    g_error_hook.store(hook);
}

void gdebug_emit(int letter, int level, const char* text) {
    if (text == nullptr)
        text = "";
    bool lead_newline = text[0] == '\n';
    if (lead_newline)
        ++text; // the event log gets the text without it
    if (level == 0)
        if (gdebug_error_hook hook = g_error_hook.load())
            hook(letter, text);
    {
        std::lock_guard<std::mutex> lock(gdebug_detail::output_mutex());
        if (g_out.stream != nullptr) {
            write_line_locked(g_out.stream, letter, level, text, lead_newline);
            return;
        }
    }
    if (gdebug_eventlog_available())
        gdebug_eventlog_report(letter, level, text);
}

void gdebug_set_output(FILE* stream) {
    std::lock_guard<std::mutex> lock(gdebug_detail::output_mutex());
    if (stream == g_out.stream)
        return;
    if (g_out.stream != nullptr && !g_out.console)
        std::fclose(g_out.stream);
    g_out.console = is_console(stream);
    // A console redirected to a file keeps its time stamps.
    g_out.no_timestamp = g_out.console && isatty(fileno(stream));
    g_out.stream = stream;
}

void gdebug_set_output_ex(FILE* stream, int no_timestamp) {
    std::lock_guard<std::mutex> lock(gdebug_detail::output_mutex());
    g_out.console = is_console(stream);
    g_out.no_timestamp = no_timestamp != 0;
    g_out.stream = stream;
}

FILE* gdebug_get_output() {
    std::lock_guard<std::mutex> lock(gdebug_detail::output_mutex());
    return g_out.stream;
}

FILE* gdebug_get_output_ex(int* no_timestamp) {
    std::lock_guard<std::mutex> lock(gdebug_detail::output_mutex());
    *no_timestamp = g_out.no_timestamp ? 1 : 0;
    return g_out.stream;
}

int gdebug_write_output(void (*write)(FILE* stream, void* arg), void* arg) {
    std::lock_guard<std::mutex> lock(gdebug_detail::output_mutex());
    if (g_out.stream == nullptr)
        return 0;
    gdebug_detail::StreamHold hold(g_out.stream);
    write(g_out.stream, arg);
    std::fflush(g_out.stream);
    return 1;
}

void gdebug_between_entries(void (*run)(void* arg), void* arg) {
    std::lock_guard<std::mutex> lock(gdebug_detail::output_mutex());
    run(arg);
}

int gdebug_set_flags_ex(const char* flags, int banner) {
    parse_flags(flags);
    if (flags == nullptr || flags[0] == '\0' || !banner)
        return 0;
    std::lock_guard<std::mutex> lock(gdebug_detail::output_mutex());
    if (g_out.stream == nullptr || g_out.console)
        return 0;
    char stamp[kStampSize];
    gdebug_detail::format_stamp_locked(stamp);
    gdebug_detail::StreamHold hold(g_out.stream);
    std::fprintf(g_out.stream, "\n** %s", stamp);
    std::fprintf(g_out.stream, "   Flags = [%s]\n\n", flags);
    std::fflush(g_out.stream);
    return 0;
}

int gdebug_set_flags(const char* flags) {
    return gdebug_set_flags_ex(flags, 1);
}

int gdebug_set_output_flags(const char* flags, FILE* stream) {
    gdebug_set_output(stream);
    return gdebug_set_flags(flags);
}

void gdebug_set_timefmt(const char* fmt) {
    char* copy = nullptr;
    if (fmt != nullptr) {
        copy = strdup(fmt);
        if (copy == nullptr)
            return; // keep the old format
    }
    std::lock_guard<std::mutex> lock(gdebug_detail::output_mutex());
    std::free(g_out.timefmt);
    g_out.timefmt = copy;
}
