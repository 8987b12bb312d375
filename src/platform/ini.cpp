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

// Lines are read in pieces of at most this many characters; the rest of a longer line is read as
// a line of its own.
constexpr int LINE_PIECE = 1023;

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

// Reads one line piece: 0, 1 at the end of the file, -1 on a read error. The pieces of one long
// line count as that one line.
int read_line(Slot& s, char (&line)[LINE_PIECE + 1], int& err) {
    std::FILE* f = s.f.get();
    if (std::fgets(line, sizeof line, f) != nullptr) {
        s.last_line = s.next_line;
        std::size_t n = std::strlen(line);
        if (n > 0 && line[n - 1] == '\n')
            ++s.next_line;
        return 0;
    }
    if (std::ferror(f)) {
        err = errno != 0 ? errno : EIO;
        return -1;
    }
    return 1;
}

// A section header: '[' in the first column and a later ']'. Gives the trimmed name.
bool header_name(const char* line, const char*& name, std::size_t& len) {
    if (line[0] != '[')
        return false;
    const char* close = std::strchr(line + 1, ']');
    if (close == nullptr)
        return false;
    const char* b = line + 1;
    while (b < close && is_blank(*b))
        ++b;
    const char* e = close;
    while (e > b && is_blank(e[-1]))
        --e;
    name = b;
    len = static_cast<std::size_t>(e - b);
    return true;
}

// Reads lines until the header of section: 0 positioned after it, 1 at the end, -1 read error.
int seek_section(Slot& s, const char* section, int& err) {
    char line[LINE_PIECE + 1];
    for (;;) {
        int rc = read_line(s, line, err);
        if (rc != 0)
            return rc;
        const char* name;
        std::size_t len;
        if (header_name(line, name, len) && same_nocase(name, len, section))
            return 0;
    }
}

// The value part of an entry line, starting right after its '='.
void entry_value(const char* p, const char*& value, std::size_t& len) {
    while (*p != '\0' && is_blank(*p) && *p != '\n')
        ++p;
    char quote = (*p == '"' || *p == '\'') ? *p : '\0';
    if (quote != '\0')
        ++p;
    const char* e = p;
    while (*e != '\0' && *e != ';' && *e != '#' && *e != '\n' && *e != quote)
        ++e;
    if (quote == '\0')
        while (e > p && is_blank(e[-1]))
            --e;
    value = p;
    len = static_cast<std::size_t>(e - p);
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
    if (section != nullptr && section[0] != '\0') {
        int err = 0;
        if (seek_section(s, section, err) < 0)
            return INI_FAIL(err);
    }
    g_table.slot[handle] = std::move(s);
    return handle;
}

int FindSection(int handle, const char* section) {
    Slot* s = slot_of(handle);
    if (s == nullptr)
        return INI_FAIL(EINVAL);
    std::rewind(s->f.get());
    s->next_line = 1;
    s->last_line = 0;
    if (section == nullptr || section[0] == '\0')
        return 0;
    int err = 0;
    int rc = seek_section(*s, section, err);
    return rc < 0 ? INI_FAIL(err) : rc;
}

int NextSection(int handle, char* buf, int size) {
    Slot* s = slot_of(handle);
    if (s == nullptr || buf == nullptr || size <= 0)
        return INI_FAIL(EINVAL);
    char line[LINE_PIECE + 1];
    for (;;) {
        int err = 0;
        int rc = read_line(*s, line, err);
        if (rc < 0)
            return INI_FAIL(err);
        if (rc > 0)
            return 1;
        const char* name;
        std::size_t len;
        if (header_name(line, name, len)) {
            copy_cut(buf, size, name, len, true);
            return 0;
        }
    }
}

int NextEntry(int handle, char* name, int name_size, char* value, int value_size) {
    Slot* s = slot_of(handle);
    if (s == nullptr || name == nullptr || value == nullptr || name_size <= 0 || value_size <= 0)
        return INI_FAIL(EINVAL);
    std::FILE* f = s->f.get();
    char line[LINE_PIECE + 1];
    for (;;) {
        long pos = std::ftell(f);
        if (pos < 0)
            return INI_FAIL(errno != 0 ? errno : EIO);
        int line_at = s->next_line;
        int err = 0;
        int rc = read_line(*s, line, err);
        if (rc < 0)
            return INI_FAIL(err);
        if (rc > 0)
            return 1;
        if (line[0] == '#' || line[0] == ';')
            continue;
        if (line[0] == '[') {
            if (std::fseek(f, pos, SEEK_SET) != 0)
                return INI_FAIL(errno != 0 ? errno : EIO);
            s->next_line = line_at;
            return 1;
        }
        const char* eq = std::strchr(line, '=');
        if (eq == nullptr)
            continue;
        const char* b = line;
        while (b < eq && is_blank(*b))
            ++b;
        const char* e = eq;
        while (e > b && is_blank(e[-1]))
            --e;
        copy_cut(name, name_size, b, static_cast<std::size_t>(e - b), true);
        const char* v;
        std::size_t vlen;
        entry_value(eq + 1, v, vlen);
        copy_cut(value, value_size, v, vlen, false);
        return 0;
    }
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
