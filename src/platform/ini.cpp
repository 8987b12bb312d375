// Ini reader: handle table, line reader and the section and entry parsers.
#include "platform/ini.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ini_index.h"

namespace {

// Longest line read, in characters without its line end; a longer one is never split into lines
// of its own: the entry and section walks skip it and Ini::NextLine reports it.
constexpr int LINE_MAX_CHARS = Ini::MAX_LINE;
// The copy of a line the parser reads: the longest line and its NUL.
constexpr int LINE_BUF = LINE_MAX_CHARS + 1;

// What an editor may write at the head of a UTF-8 file; it belongs to no line.
constexpr unsigned char BOM[3] = {0xEF, 0xBB, 0xBF};

// Closes a descriptor it owns.
struct Fd {
    int fd = -1;
    Fd() = default;
    explicit Fd(int f) : fd(f) {}
    Fd(Fd&& o) noexcept : fd(o.fd) { o.fd = -1; }
    Fd& operator=(Fd&& o) noexcept {
        if (this != &o) {
            if (fd >= 0)
                close(fd);
            fd = o.fd;
            o.fd = -1;
        }
        return *this;
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    ~Fd() {
        if (fd >= 0)
            close(fd);
    }
};

// What tells that a file was written since it was read: its size and times.
struct Stamp {
    off_t size = -1;
    timespec mtime{};
    timespec ctime{};
    bool operator==(const Stamp& o) const {
        return size == o.size && mtime.tv_sec == o.mtime.tv_sec && mtime.tv_nsec == o.mtime.tv_nsec &&
               ctime.tv_sec == o.ctime.tv_sec && ctime.tv_nsec == o.ctime.tv_nsec;
    }
};

Stamp stamp_of(const struct stat& st) {
    return Stamp{st.st_size, st.st_mtim, st.st_ctim};
}

// A read-only mapping it owns.
struct Mapping {
    void* addr = MAP_FAILED;
    std::size_t len = 0;
    Mapping() = default;
    Mapping(Mapping&& o) noexcept : addr(o.addr), len(o.len) { o.addr = MAP_FAILED; }
    Mapping& operator=(Mapping&& o) noexcept {
        if (this != &o) {
            release();
            addr = o.addr;
            len = o.len;
            o.addr = MAP_FAILED;
        }
        return *this;
    }
    Mapping(const Mapping&) = delete;
    Mapping& operator=(const Mapping&) = delete;
    ~Mapping() { release(); }
    void release() {
        if (addr != MAP_FAILED)
            munmap(addr, len);
        addr = MAP_FAILED;
    }
};

// An open file: its descriptor, its whole text (view) with the stamp it had when read, the offset
// its next line starts at, the number of that line and of the last line read. A file sealed
// against every change (the server's checked copies) is mapped read-only once and never read
// again: it cannot change, and mapping it spares the copy onto the heap that every connection
// would otherwise pay. Any other file is read into owned, and read again at a rewind when it was
// written since (an edit counts from the next walk, as the file as it stands); a walk that puts a
// line back only resets the offset.
struct Slot {
    bool open = false;
    Fd fd;
    Stamp stamp;
    bool sealed = false;
    Mapping map;
    std::string owned;
    std::size_t pos = 0;
    std::size_t start = 0; // where a rewind puts pos (after a byte-order mark)
    int next_line = 1;
    int last_line = 0;
    // The index of the sections of a sealed text (Ini::UseIndex), null for none.
    const void* index = nullptr;
    std::size_t index_len = 0;
    std::string_view text() const {
        if (map.addr != MAP_FAILED)
            return std::string_view(static_cast<const char*>(map.addr), map.len);
        return owned;
    }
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

// n characters upper-cased, as a string.
std::string upper_copy(const char* p, std::size_t n) {
    std::string out(p, n);
    for (char& c : out)
        c = upper(c);
    return out;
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
    if (!g_table.set_up || handle < 0 || handle >= Ini::MAX_OPEN || !g_table.slot[handle].open)
        return nullptr;
    return &g_table.slot[handle];
}

// Reads the whole of an open file from its start into text: 0, or the errno of the failure
// (EFBIG for a file larger than Ini::MAX_FILE).
int read_whole(int fd, off_t size_hint, std::string& text) {
    text.clear();
    if (size_hint > 0)
        text.reserve(static_cast<std::size_t>(size_hint < Ini::MAX_FILE ? size_hint : Ini::MAX_FILE));
    char chunk[65536];
    for (;;) {
        ssize_t n = pread(fd, chunk, sizeof chunk, static_cast<off_t>(text.size()));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return errno != 0 ? errno : EIO;
        if (n == 0)
            return 0;
        if (text.size() + static_cast<std::size_t>(n) > static_cast<std::size_t>(Ini::MAX_FILE))
            return EFBIG;
        text.append(chunk, static_cast<std::size_t>(n));
    }
}

// Back to the start of the file, past a byte-order mark, with the line count afresh; the text
// read again first when the file's stamp changed: 0, or -1 (recorded) when it cannot be read.
int rewind_slot(Slot& s) {
    if (!s.sealed) {
        struct stat st;
        if (fstat(s.fd.fd, &st) != 0)
            return INI_FAIL(errno != 0 ? errno : EIO);
        Stamp now = stamp_of(st);
        if (!(now == s.stamp)) {
            int err = read_whole(s.fd.fd, st.st_size, s.owned);
            if (err != 0) {
                s.owned.clear();
                s.stamp = Stamp();
                s.pos = 0;
                return INI_FAIL(err);
            }
            s.stamp = now;
        }
    }
    s.pos = s.text().starts_with(std::string_view(reinterpret_cast<const char*>(BOM), sizeof BOM))
                ? sizeof BOM
                : 0;
    s.start = s.pos;
    s.next_line = 1;
    s.last_line = 0;
    return 0;
}

// One line of the text: where it starts and its length without the line end (a line feed and
// the carriage returns before it), whether it is longer than LINE_MAX_CHARS and whether it holds
// a NUL byte.
struct RawLine {
    const char* start = nullptr;
    std::size_t len = 0;
    bool too_long = false;
    bool nul = false;
};

// Takes the next line: 0, or 1 at the end of the text. Its length is where the line feed
// stands, so a NUL byte in it is seen, never taken for its end.
int read_line(Slot& s, RawLine& out) {
    const std::string_view text = s.text();
    if (s.pos >= text.size())
        return 1;
    const char* start = text.data() + s.pos;
    std::size_t left = text.size() - s.pos;
    const char* feed = static_cast<const char*>(std::memchr(start, '\n', left));
    std::size_t len = feed != nullptr ? static_cast<std::size_t>(feed - start) : left;
    s.pos += feed != nullptr ? len + 1 : len;
    s.last_line = s.next_line;
    if (feed != nullptr)
        ++s.next_line;
    while (len > 0 && (start[len - 1] == '\r' || start[len - 1] == '\n'))
        --len;
    out.start = start;
    out.len = len;
    out.too_long = len > static_cast<std::size_t>(LINE_MAX_CHARS);
    out.nul = !out.too_long && std::memchr(start, '\0', len) != nullptr;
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
    bool nul = false; // the line holds a NUL byte; what was parsed is the text before it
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

// How an entry's value ends.
enum class ValueEnd {
    Plain,     // at the end of the line, or at a comment with a blank before it
    OpenQuote, // a quoted value without its closing quote
    Glued,     // at a ';' or '#' straight after the value's last character
    AfterQuote // text follows the closing quote
};

// The value part of an entry line, starting right after its '='. A quoted value runs to its
// closing quote, ';' and '#' included (when that quote is missing, to the end of the line). An
// unquoted one ends at ';', '#' or the end, without trailing blanks. A comment opens only at the
// start of a line or after a blank: a ';' or '#' straight after a character of the value (or the
// '=', or the closing quote) is told as Glued, since the writer may have meant it as part of
// the value, and the value is then cut there as the comment would cut it.
ValueEnd entry_value(const char* p, const char*& value, std::size_t& len) {
    p = skip_blanks(p);
    char quote = (*p == '"' || *p == '\'') ? *p : '\0';
    if (quote != '\0') {
        ++p;
        const char* close = std::strchr(p, quote);
        value = p;
        if (close == nullptr) {
            len = std::strlen(p);
            return ValueEnd::OpenQuote;
        }
        len = static_cast<std::size_t>(close - p);
        const char* after = close + 1;
        if (*after == ';' || *after == '#')
            return ValueEnd::Glued;
        if (*after != '\0' && (!is_blank(*after) || !only_comment(after)))
            return ValueEnd::AfterQuote;
        return ValueEnd::Plain;
    }
    const char* e = p;
    while (*e != '\0' && *e != ';' && *e != '#')
        ++e;
    // e[-1] is at worst the '=' itself.
    ValueEnd end = *e != '\0' && !is_blank(e[-1]) ? ValueEnd::Glued : ValueEnd::Plain;
    while (e > p && is_blank(e[-1]))
        --e;
    value = p;
    len = static_cast<std::size_t>(e - p);
    return end;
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
    ValueEnd end = entry_value(eq + 1, out.value, out.value_len);
    if (out.name_len == 0)
        return out;
    switch (end) {
    case ValueEnd::Plain:
        out.kind = Ini::LineKind::Entry;
        break;
    case ValueEnd::OpenQuote:
        out.kind = Ini::LineKind::OpenQuote;
        break;
    case ValueEnd::Glued:
        out.kind = Ini::LineKind::GluedComment;
        break;
    case ValueEnd::AfterQuote:
        out.kind = Ini::LineKind::TextAfterQuote;
        break;
    }
    return out;
}

// An entry line of any kind: the walks hand out its name and value (the file checks refuse the
// kinds other than Entry).
bool entry_kind(Ini::LineKind kind) {
    return kind == Ini::LineKind::Entry || kind == Ini::LineKind::OpenQuote ||
           kind == Ini::LineKind::GluedComment || kind == Ini::LineKind::TextAfterQuote;
}

// Takes a line apart into parsed, its text copied NUL-terminated into line. A line too long is
// only TooLong (and not copied); one with a NUL byte is parsed up to it.
void parse_raw(const RawLine& raw, char (&line)[LINE_BUF], Parsed& parsed) {
    if (raw.too_long) {
        line[0] = '\0';
        parsed = Parsed{Ini::LineKind::TooLong};
        return;
    }
    std::memcpy(line, raw.start, raw.len);
    line[raw.len] = '\0';
    parsed = parse_line(line);
    parsed.nul = raw.nul;
}

// The next line taken apart: 0, 1 at the end.
int read_parsed(Slot& s, char (&line)[LINE_BUF], Parsed& parsed) {
    RawLine raw;
    int rc = read_line(s, raw);
    if (rc == 0)
        parse_raw(raw, line, parsed);
    return rc;
}

// Whether the text from a '[' names section: after the '[' and blanks come the section's
// characters (any case), then blanks and a ']', all before the end of its line. Only the line of
// such a '[' is worth reading and taking apart; the parse still decides.
bool names_section(const char* bracket, const char* end, const char* section, std::size_t n) {
    const char* p = bracket + 1;
    while (p < end && *p != '\n' && *p != '\0' && is_blank(*p))
        ++p;
    if (static_cast<std::size_t>(end - p) < n)
        return false;
    for (std::size_t i = 0; i < n; ++i)
        if (p[i] == '\n' || upper(p[i]) != upper(section[i]))
            return false;
    p += n;
    while (p < end && *p != '\n' && *p != '\0' && is_blank(*p))
        ++p;
    return p < end && *p == ']';
}

// Passes over the lines from the slot's position up to the one starting at line (or to the end of
// the text when line is null), counting them as read_line counts the lines it reads.
void pass_lines(Slot& s, const char* line) {
    const std::string_view text = s.text();
    const char* const from = text.data() + std::min(s.pos, text.size());
    const char* const to = line != nullptr ? line : text.data() + text.size();
    if (from >= to)
        return;
    const int feeds = static_cast<int>(std::count(from, to, '\n'));
    // Each line passed was read; the last one without its feed only at the end of the text.
    const int lines = feeds + (to[-1] != '\n' ? 1 : 0);
    s.last_line = s.next_line + lines - 1;
    s.next_line += feeds;
    s.pos = static_cast<std::size_t>(to - text.data());
}

// The start of the next line, from the slot's position on, whose first character after blanks
// is a '[' followed by section's name (names_section; any header when section is null), or null.
// Only the '[' characters of the text are looked at one by one.
const char* next_candidate(const Slot& s, const char* section, std::size_t n) {
    const std::string_view text = s.text();
    const char* const from = text.data() + std::min(s.pos, text.size());
    const char* const end = text.data() + text.size();
    for (const char* look = from; look < end;) {
        const char* bracket =
            static_cast<const char*>(std::memchr(look, '[', static_cast<std::size_t>(end - look)));
        if (bracket == nullptr)
            return nullptr;
        look = bracket + 1;
        const char* start = bracket;
        while (start > from && start[-1] != '\n' && start[-1] != '\0' && is_blank(start[-1]))
            --start;
        if ((start == from || start[-1] == '\n') &&
            (section == nullptr || names_section(bracket, end, section, n)))
            return start;
    }
    return nullptr;
}

// Reads the line at the slot's position when it is a header: true with its name in parsed.
bool read_header(Slot& s, char (&line)[LINE_BUF], Parsed& parsed) {
    RawLine raw;
    if (read_line(s, raw) != 0)
        return false;
    parse_raw(raw, line, parsed);
    return parsed.kind == Ini::LineKind::Header;
}

// Reads on to the next header of section (of any name when section, of n characters, is null),
// counting the lines passed: true with its name in parsed and the offset its line starts at in
// *at, false at the end of the text.
bool next_header(Slot& s, const char* section, std::size_t n, char (&line)[LINE_BUF], Parsed& parsed,
                 std::size_t* at) {
    for (;;) {
        const char* candidate = next_candidate(s, section, n);
        pass_lines(s, candidate);
        if (candidate == nullptr)
            return false;
        *at = s.pos;
        if (read_header(s, line, parsed) &&
            (section == nullptr || same_nocase(parsed.name, parsed.name_len, section)))
            return true;
    }
}

// Positions a slot at its start by its index: after the header of section (0), at the end when
// the index has no such header (1), or -1 (nothing changed) when the index does not serve.
int seek_by_index(Slot& s, const char* section, char (&line)[LINE_BUF]) {
    if (s.index == nullptr || s.pos != s.start)
        return -1;
    const std::string name = upper_copy(section, std::strlen(section));
    ini_index::Place place;
    const int found = ini_index::Find(s.index, s.index_len, s.text().size(), name, &place);
    if (found < 0 || place.offset < s.start)
        return -1;
    s.pos = place.offset;
    s.last_line = found == 0 ? place.line - 1 : place.line;
    s.next_line = found == 0 ? place.line : place.next_line;
    Parsed parsed;
    if (found == 1 || (read_header(s, line, parsed) && same_nocase(parsed.name, parsed.name_len, section)))
        return found;
    // An index that does not fit the text is not trusted again: the walk decides.
    s.index = nullptr;
    rewind_slot(s);
    return -1;
}

// Reads lines until the header of section: 0 positioned after it, 1 at the end. Only a line
// whose first character after blanks is a '[' followed by the section's name is read and taken
// apart, so that finding a section in a large data-source or user file costs little more than a
// search for one character through it; a sealed text with an index is not walked at all.
int seek_section(Slot& s, const char* section) {
    char line[LINE_BUF];
    if (int rc = seek_by_index(s, section, line); rc >= 0)
        return rc;
    Parsed parsed;
    std::size_t at = 0;
    return next_header(s, section, std::strlen(section), line, parsed, &at) ? 0 : 1;
}

// The seals that make a file's content final: it can be neither written nor cut short, so a
// mapping of it stays whole and the same for as long as it lives.
constexpr int FINAL_SEALS = F_SEAL_WRITE | F_SEAL_SHRINK | F_SEAL_GROW;

// Maps an open file read-only when it is sealed against every change: 1 mapped (the slot's text
// is the mapping, read never again), 0 not sealed (to be read), -1 (recorded) when it cannot be.
int map_sealed(Slot& s, bool populate) {
    int seals = fcntl(s.fd.fd, F_GET_SEALS);
    if (seals < 0 || (seals & FINAL_SEALS) != FINAL_SEALS)
        return 0;
    struct stat st;
    if (fstat(s.fd.fd, &st) != 0)
        return INI_FAIL(errno != 0 ? errno : EIO);
    if (st.st_size > Ini::MAX_FILE)
        return INI_FAIL(EFBIG);
    s.sealed = true;
    if (st.st_size == 0)
        return 1;
    // Populated at once unless an index finds the sections: a walk to a section passes the whole
    // copy, and taking its pages in one call costs less than a fault for each.
    const std::size_t len = static_cast<std::size_t>(st.st_size);
    s.map.addr = mmap(nullptr, len, PROT_READ, MAP_PRIVATE | (populate ? MAP_POPULATE : 0), s.fd.fd, 0);
    if (s.map.addr == MAP_FAILED)
        return INI_FAIL(errno != 0 ? errno : EIO);
    s.map.len = len;
    return 1;
}

// The indexes Ini::UseIndex was given, by path.
struct KnownIndex {
    std::string path;
    const void* bytes = nullptr;
    std::size_t len = 0;
};
std::vector<KnownIndex> g_indexes;

} // namespace

namespace Ini {

int OpenRegular(const char* path) {
    int fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return -1;
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        errno = NOT_REGULAR;
        return -1;
    }
    return fd;
}

int Open(const char* path, const char* section) {
    g_table.set_up = true;
    int handle = 0;
    while (handle < MAX_OPEN && g_table.slot[handle].open)
        ++handle;
    if (handle == MAX_OPEN)
        return INI_FAIL(ENOSPC);
    if (path == nullptr)
        return INI_FAIL(EINVAL);
    int fd = OpenRegular(path);
    if (fd < 0)
        return INI_FAIL(errno != 0 ? errno : EIO);
    Slot s;
    s.fd = Fd(fd);
    for (const KnownIndex& known : g_indexes)
        if (known.path == path) {
            s.index = known.bytes;
            s.index_len = known.len;
        }
    if (map_sealed(s, s.index == nullptr) < 0 || rewind_slot(s) != 0)
        return -1;
    // Only a sealed text is the one its index was made from.
    if (!s.sealed)
        s.index = nullptr;
    if (section != nullptr && section[0] != '\0')
        seek_section(s, section);
    s.open = true;
    g_table.slot[handle] = std::move(s);
    return handle;
}

int FindSection(int handle, const char* section) {
    Slot* s = slot_of(handle);
    if (s == nullptr)
        return INI_FAIL(EINVAL);
    if (rewind_slot(*s) != 0)
        return -1;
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
    char line[LINE_BUF];
    for (;;) {
        std::size_t pos = s->pos;
        int line_at = s->next_line;
        Parsed parsed;
        int rc = read_parsed(*s, line, parsed);
        if (rc != 0)
            return rc;
        if (parsed.kind == LineKind::TooLong)
            continue;
        // A header ends the section, and so does a broken one: what follows it is no part of it.
        if (*skip_blanks(line) == '[') {
            s->pos = pos;
            s->next_line = line_at;
            return 1;
        }
        if (!entry_kind(parsed.kind))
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
    *kind = parsed.nul ? LineKind::NulByte : parsed.kind;
    copy_cut(name, name_size, parsed.name != nullptr ? parsed.name : "", parsed.name_len, true);
    return 0;
}

std::string Index(int handle) {
    Slot* s = slot_of(handle);
    if (s == nullptr || rewind_slot(*s) != 0)
        return std::string();
    ini_index::Writer index;
    char line[LINE_BUF];
    Parsed parsed;
    std::size_t at = 0;
    while (next_header(*s, nullptr, 0, line, parsed, &at))
        index.Add(upper_copy(parsed.name, parsed.name_len), static_cast<uint32_t>(at), s->last_line);
    ini_index::Place end{static_cast<uint32_t>(s->text().size()), s->last_line, s->next_line};
    std::string bytes = index.Finish(static_cast<uint32_t>(s->text().size()), end);
    rewind_slot(*s);
    return bytes;
}

void UseIndex(const char* path, const void* index, std::size_t len) {
    for (KnownIndex& known : g_indexes)
        if (known.path == path) {
            known.bytes = index;
            known.len = len;
            return;
        }
    g_indexes.push_back(KnownIndex{path, index, len});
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
