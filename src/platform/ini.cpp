// Ini reader: handle table, line reader and the section and entry parsers.
#include "platform/ini.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

namespace {

// Longest line read, in characters without its line end; a longer one is never split into lines
// of its own: the entry and section walks skip it and Ini::NextLine reports it.
constexpr int LINE_MAX_CHARS = Ini::MAX_LINE;
// The buffer: the longest line, "\r\n", the NUL, and one more to see that a line is longer.
constexpr int LINE_BUF = LINE_MAX_CHARS + 4;

// What an editor may write at the head of a UTF-8 file; it belongs to no line.
constexpr unsigned char BOM[3] = {0xEF, 0xBB, 0xBF};

struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};
using FilePtr = std::unique_ptr<std::FILE, FileCloser>;

// An open file with the number of the line its next read starts on and of the last line read.
struct Slot {
    FilePtr f;
    int next_line = 1;
    int last_line = 0;
};

struct HandleTable {
    bool set_up = false;
    Slot slot[Ini::MAX_OPEN];
};
HandleTable g_table;

struct LastError {
    int err = 0;
    const char* file = "";
    int line = 0;
};
LastError g_error;

// Records a failure at the calling check and returns -1.
int fail_at(int err, int line) {
    g_error.err = err;
    g_error.file = __FILE__;
    g_error.line = line;
    errno = err;
    return -1;
}
#define INI_FAIL(err) fail_at((err), __LINE__)

bool is_blank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

char upper(char c) {
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

bool same_nocase(const char* a, std::size_t an, const char* b) {
    if (std::strlen(b) != an)
        return false;
    for (std::size_t i = 0; i < an; ++i)
        if (upper(a[i]) != upper(b[i]))
            return false;
    return true;
}

// Copies n characters upper-cased (or as they are), cut to size - 1, NUL-terminated.
void copy_cut(char* dest, int size, const char* src, std::size_t n, bool to_upper) {
    std::size_t room = static_cast<std::size_t>(size - 1);
    if (n > room)
        n = room;
    for (std::size_t i = 0; i < n; ++i)
        dest[i] = to_upper ? upper(src[i]) : src[i];
    dest[n] = '\0';
}

// The open slot of a handle, or null.
Slot* slot_of(int handle) {
    if (!g_table.set_up || handle < 0 || handle >= Ini::MAX_OPEN || !g_table.slot[handle].f)
        return nullptr;
    return &g_table.slot[handle];
}

// Back to the start of the file, past a byte-order mark, with the line count afresh.
void rewind_slot(Slot& s) {
    std::FILE* f = s.f.get();
    std::rewind(f);
    unsigned char head[sizeof BOM];
    if (std::fread(head, 1, sizeof head, f) != sizeof head || std::memcmp(head, BOM, sizeof BOM) != 0)
        std::rewind(f);
    s.next_line = 1;
    s.last_line = 0;
}

// Reads one line: 0, 1 at the end of the file, -1 on a read error. *too_long tells a line of
// more than LINE_MAX_CHARS characters, whose rest is read past (line holds its start then).
int read_line(Slot& s, char (&line)[LINE_BUF], bool* too_long, int& err) {
    std::FILE* f = s.f.get();
    *too_long = false;
    // The line's length is where fgets put its NUL, the last one in the buffer: a NUL byte read
    // from the file must not pass for the end of what was read.
    std::memset(line, 1, sizeof line);
    if (std::fgets(line, sizeof line, f) == nullptr) {
        if (std::ferror(f)) {
            err = errno != 0 ? errno : EIO;
            return -1;
        }
        return 1;
    }
    s.last_line = s.next_line;
    std::size_t n = sizeof line - 1;
    while (n > 0 && line[n] != '\0')
        --n;
    bool ended = n > 0 && line[n - 1] == '\n';
    if (!ended && !std::feof(f)) {
        // The rest of the line is no line of its own.
        *too_long = true;
        int c;
        while ((c = std::fgetc(f)) != EOF && c != '\n') {
        }
        if (std::ferror(f)) {
            err = errno != 0 ? errno : EIO;
            return -1;
        }
        ++s.next_line;
        return 0;
    }
    if (ended)
        ++s.next_line;
    while (n > 0 && (line[n - 1] == '\n' || line[n - 1] == '\r'))
        --n;
    *too_long = n > static_cast<std::size_t>(LINE_MAX_CHARS);
    return 0;
}

// One line taken apart: its kind, the name (header or entry, trimmed, not yet upper-cased) and
// the entry's value.
struct Parsed {
    Ini::LineKind kind = Ini::LineKind::Blank;
    const char* name = nullptr;
    std::size_t name_len = 0;
    const char* value = nullptr;
    std::size_t value_len = 0;
};

const char* skip_blanks(const char* p) {
    while (*p != '\0' && is_blank(*p))
        ++p;
    return p;
}

// Nothing but blanks, or blanks and a comment, from p on.
bool only_comment(const char* p) {
    p = skip_blanks(p);
    return *p == '\0' || *p == ';' || *p == '#';
}

// The value part of an entry line, starting right after its '='. A quoted value runs to its
// closing quote, ';' and '#' included; false when that quote is missing (the value then runs to
// the end of the line). An unquoted one ends at ';', '#' or the end, without trailing blanks.
bool entry_value(const char* p, const char*& value, std::size_t& len) {
    p = skip_blanks(p);
    char quote = (*p == '"' || *p == '\'') ? *p : '\0';
    if (quote != '\0') {
        ++p;
        const char* close = std::strchr(p, quote);
        const char* e = close != nullptr ? close : p + std::strlen(p);
        if (close == nullptr)
            while (e > p && (e[-1] == '\n' || e[-1] == '\r'))
                --e;
        value = p;
        len = static_cast<std::size_t>(e - p);
        return close != nullptr;
    }
    const char* e = p;
    while (*e != '\0' && *e != ';' && *e != '#' && *e != '\n')
        ++e;
    while (e > p && is_blank(e[-1]))
        --e;
    value = p;
    len = static_cast<std::size_t>(e - p);
    return true;
}

// Leading blanks are no part of the syntax: an indented header is that header, an indented
// comment a comment.
Parsed parse_line(const char* line) {
    Parsed out;
    const char* p = skip_blanks(line);
    if (*p == '\0')
        return out;
    if (*p == '#' || *p == ';') {
        out.kind = Ini::LineKind::Comment;
        return out;
    }
    if (*p == '[') {
        const char* close = std::strchr(p + 1, ']');
        out.kind = Ini::LineKind::Malformed;
        if (close == nullptr || !only_comment(close + 1))
            return out;
        const char* b = skip_blanks(p + 1);
        const char* e = close;
        while (e > b && is_blank(e[-1]))
            --e;
        if (e == b)
            return out;
        out.kind = Ini::LineKind::Header;
        out.name = b;
        out.name_len = static_cast<std::size_t>(e - b);
        return out;
    }
    const char* eq = std::strchr(p, '=');
    out.kind = Ini::LineKind::Malformed;
    if (eq == nullptr)
        return out;
    const char* e = eq;
    while (e > p && is_blank(e[-1]))
        --e;
    out.name = p;
    out.name_len = static_cast<std::size_t>(e - p);
    bool closed = entry_value(eq + 1, out.value, out.value_len);
    if (out.name_len > 0)
        out.kind = closed ? Ini::LineKind::Entry : Ini::LineKind::OpenQuote;
    return out;
}

// Reads one line and takes it apart: 0, 1 at the end, -1 on a read error (recorded). A line too
// long is only TooLong.
int read_parsed(Slot& s, char (&line)[LINE_BUF], Parsed& parsed) {
    bool too_long = false;
    int err = 0;
    int rc = read_line(s, line, &too_long, err);
    if (rc < 0)
        return INI_FAIL(err);
    if (rc == 0)
        parsed = too_long ? Parsed{Ini::LineKind::TooLong} : parse_line(line);
    return rc;
}

// Reads lines until the header of section: 0 positioned after it, 1 at the end, -1 read error
// (recorded).
int seek_section(Slot& s, const char* section) {
    char line[LINE_BUF];
    for (;;) {
        Parsed parsed;
        int rc = read_parsed(s, line, parsed);
        if (rc != 0)
            return rc;
        if (parsed.kind == Ini::LineKind::Header && same_nocase(parsed.name, parsed.name_len, section))
            return 0;
    }
}

} // namespace

namespace Ini {

int Open(const char* path, const char* section) {
    g_table.set_up = true;
    int handle = 0;
    while (handle < MAX_OPEN && g_table.slot[handle].f)
        ++handle;
    if (handle == MAX_OPEN)
        return INI_FAIL(ENOSPC);
    if (path == nullptr)
        return INI_FAIL(EINVAL);
    // Opened without waiting, so that a FIFO cannot hold the caller; only a regular file is read
    // (a device such as /dev/zero would never end).
    int fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return INI_FAIL(errno != 0 ? errno : EIO);
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        return INI_FAIL(NOT_REGULAR);
    }
    Slot s;
    s.f.reset(fdopen(fd, "r"));
    if (!s.f) {
        int err = errno != 0 ? errno : EIO;
        close(fd);
        return INI_FAIL(err);
    }
    rewind_slot(s);
    if (section != nullptr && section[0] != '\0' && seek_section(s, section) < 0)
        return -1;
    g_table.slot[handle] = std::move(s);
    return handle;
}

int FindSection(int handle, const char* section) {
    Slot* s = slot_of(handle);
    if (s == nullptr)
        return INI_FAIL(EINVAL);
    rewind_slot(*s);
    if (section == nullptr || section[0] == '\0')
        return 0;
    return seek_section(*s, section);
}

int NextSection(int handle, char* buf, int size) {
    if (buf == nullptr || size <= 0)
        return INI_FAIL(EINVAL);
    // Every line's name goes to buf; the header's is the one left there.
    for (LineKind kind = LineKind::Blank;;) {
        int rc = NextLine(handle, &kind, buf, size);
        if (rc != 0 || kind == LineKind::Header)
            return rc;
    }
}

int NextEntry(int handle, char* name, int name_size, char* value, int value_size) {
    Slot* s = slot_of(handle);
    if (s == nullptr || name == nullptr || value == nullptr || name_size <= 0 || value_size <= 0)
        return INI_FAIL(EINVAL);
    std::FILE* f = s->f.get();
    char line[LINE_BUF];
    for (;;) {
        long pos = std::ftell(f);
        if (pos < 0)
            return INI_FAIL(errno != 0 ? errno : EIO);
        int line_at = s->next_line;
        Parsed parsed;
        int rc = read_parsed(*s, line, parsed);
        if (rc != 0)
            return rc;
        if (parsed.kind == LineKind::TooLong)
            continue;
        // A header ends the section, and so does a broken one: what follows it is no part of it.
        if (*skip_blanks(line) == '[') {
            if (std::fseek(f, pos, SEEK_SET) != 0)
                return INI_FAIL(errno != 0 ? errno : EIO);
            s->next_line = line_at;
            return 1;
        }
        if (parsed.kind != LineKind::Entry && parsed.kind != LineKind::OpenQuote)
            continue;
        copy_cut(name, name_size, parsed.name, parsed.name_len, true);
        copy_cut(value, value_size, parsed.value, parsed.value_len, false);
        return 0;
    }
}

int NextLine(int handle, LineKind* kind, char* name, int name_size) {
    Slot* s = slot_of(handle);
    if (s == nullptr || kind == nullptr || name == nullptr || name_size <= 0)
        return INI_FAIL(EINVAL);
    char line[LINE_BUF];
    Parsed parsed;
    int rc = read_parsed(*s, line, parsed);
    if (rc != 0)
        return rc;
    *kind = parsed.kind;
    copy_cut(name, name_size, parsed.name != nullptr ? parsed.name : "", parsed.name_len, true);
    return 0;
}

int Close(int handle) {
    Slot* s = slot_of(handle);
    if (s == nullptr)
        return INI_FAIL(EINVAL);
    *s = Slot();
    return 0;
}

int Line(int handle) {
    Slot* s = slot_of(handle);
    return s != nullptr ? s->last_line : 0;
}

} // namespace Ini

int ini_errno() {
    return g_error.err;
}
const char* ini_error_file() {
    return g_error.file;
}
int ini_error_line() {
    return g_error.line;
}
