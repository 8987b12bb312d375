// Ini reader: the line syntax, section positioning, buffers, handle errors and a fuzz loop.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <strings.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "fuzz/platform/ini_fuzz.h"
#include "platform/ini.h"
#include "platform/ini_index.h"
#include "support/fuzz_loop.h"
#include "support/temp_dir.h"

namespace {

using Entries = std::vector<std::pair<std::string, std::string>>;

// Every entry of the section the handle stands in, with buffers of the given sizes.
Entries read_entries(int h, int name_size = 256, int value_size = 1100) {
    Entries out;
    std::vector<char> name(name_size > 0 ? name_size : 1), value(value_size > 0 ? value_size : 1);
    while (Ini::NextEntry(h, name.data(), name_size, value.data(), value_size) == 0)
        out.emplace_back(name.data(), value.data());
    return out;
}

// Entries of a one-file text read from its start.
Entries entries_of(const std::string& text) {
    vrex_test::TempDir dir("ini");
    int h = Ini::Open(dir.write("a.ini", text).c_str(), "");
    EXPECT_GE(h, 0);
    Entries e = read_entries(h);
    EXPECT_EQ(Ini::Close(h), 0);
    return e;
}

TEST(IniSyntax, EntryLines) {
    struct Case {
        const char* line;
        const char* name; // null: the line gives no entry
        const char* value;
    };
    const Case cases[] = {
        {"Title = Main server", "TITLE", "Main server"},
        {"  title\t=\tx  ", "TITLE", "x"},
        {"Password = \"a;b\"", "PASSWORD", "a;b"},
        {"Password = 'x#y' ; comment", "PASSWORD", "x#y"},
        {"Password = a;b", "PASSWORD", "a"},
        {"Title = 'Main server'   # comment", "TITLE", "Main server"},
        {"Title = Main server   ; comment", "TITLE", "Main server"},
        {"Title = \"kept  \"", "TITLE", "kept  "},
        {"Title = 'open quote", "TITLE", "open quote"},
        {"Title = \"it's\"", "TITLE", "it's"},
        {"Title = 'say \"hi\"' tail", "TITLE", "say \"hi\""},
        {"Title = a=b", "TITLE", "a=b"},
        {"Title = x#y", "TITLE", "x"},
        {"Title =", "TITLE", ""},
        {"Title = ''", "TITLE", ""},
        {"= value", nullptr, nullptr},
        {"  [Access]", nullptr, nullptr},
        {"Title = crlf\r", "TITLE", "crlf"},
        {" # Title = x", nullptr, nullptr},
        {"\t; Title = x", nullptr, nullptr},
        {"Mixed.Case_9 = v", "MIXED.CASE_9", "v"},
        {"# Title = x", nullptr, nullptr},
        {"; Title = x", nullptr, nullptr},
        {"no equals sign", nullptr, nullptr},
        {"", nullptr, nullptr},
        {"   ", nullptr, nullptr},
    };
    for (const Case& c : cases) {
        Entries e = entries_of(std::string(c.line) + "\n");
        if (c.name == nullptr) {
            EXPECT_TRUE(e.empty()) << c.line;
        } else {
            ASSERT_EQ(e.size(), 1u) << c.line;
            EXPECT_EQ(e[0].first, c.name) << c.line;
            EXPECT_EQ(e[0].second, c.value) << c.line;
        }
    }
}

TEST(IniSyntax, LastLineWithoutLineFeed) {
    EXPECT_EQ(entries_of("A = 1\nB = 2"), (Entries{{"A", "1"}, {"B", "2"}}));
}

TEST(IniSyntax, LongLinesAreSkippedWhole) {
    // 1023 characters are a line; one more and the whole line is skipped, never read in pieces:
    // a header hidden after a long comment does not open its section.
    std::string longest = "K = " + std::string(1019, 'v');
    std::string hidden = ";" + std::string(1023, 'c') + "[Access]\nDeny = x\n";
    Entries e = entries_of(longest + "\r\nL = " + std::string(1020, 'w') + "\n" + hidden + "tail = 7");
    EXPECT_EQ(e, (Entries{{"K", std::string(1019, 'v')}, {"DENY", "x"}, {"TAIL", "7"}}));
}

TEST(IniSyntax, ByteOrderMarkAndIndentedHeaders) {
    vrex_test::TempDir dir("ini");
    std::string path = dir.write("a.ini", "\xEF\xBB\xBF[config]\r\nA = 1\r\n  [Access]  ; rules\nDeny = x\n");
    int h = Ini::Open(path.c_str(), "config");
    ASSERT_GE(h, 0);
    EXPECT_EQ(Ini::Line(h), 1);
    EXPECT_EQ(read_entries(h), (Entries{{"A", "1"}}));
    // A rewind skips the mark again; the indented header is a header.
    ASSERT_EQ(Ini::FindSection(h, "access"), 0);
    EXPECT_EQ(Ini::Line(h), 3);
    EXPECT_EQ(read_entries(h), (Entries{{"DENY", "x"}}));
    ASSERT_EQ(Ini::FindSection(h, ""), 0);
    EXPECT_TRUE(read_entries(h).empty());
    EXPECT_EQ(Ini::Close(h), 0);
    // A mark that is not at the head of the file is no mark.
    EXPECT_EQ(entries_of("\n\xEF\xBB\xBF"
                         "A = 1\n"),
              (Entries{{"\xEF\xBB\xBF"
                        "A",
                        "1"}}));
}

TEST(IniSyntax, EveryLineHasAKind) {
    using K = Ini::LineKind;
    std::string long_line(1024, 'x');
    const std::pair<std::string, std::pair<K, const char*>> cases[] = {
        {"", {K::Blank, ""}},
        {"  \t\r", {K::Blank, ""}},
        {"  # c = 1", {K::Comment, ""}},
        {"; c", {K::Comment, ""}},
        {" [ Sales ] # c", {K::Header, "SALES"}},
        {"[Sales] x", {K::Malformed, ""}},
        {"[Sales", {K::Malformed, ""}},
        {"[ ]", {K::Malformed, ""}},
        {"Deny 127.0.0.1", {K::Malformed, ""}},
        {" = v", {K::Malformed, ""}},
        {"Deny = 1 ; c", {K::Entry, "DENY"}},
        {"Password = \"a;b", {K::OpenQuote, "PASSWORD"}},
        {long_line, {K::TooLong, ""}},
        // A comment opens after a blank only; quoted, ';' and '#' are the value's.
        {"Deny = 127.0.0.1;127.0.0.2", {K::GluedComment, "DENY"}},
        {"Password = fred#pw", {K::GluedComment, "PASSWORD"}},
        {"Deny =;c", {K::GluedComment, "DENY"}},
        {"Deny = \"127.0.0.1\";c", {K::GluedComment, "DENY"}},
        {"Deny = \"127.0.0.1\" 127.0.0.2", {K::TextAfterQuote, "DENY"}},
        {"Deny = 'a'b", {K::TextAfterQuote, "DENY"}},
        {"Password = 'a;b#c'\t; c", {K::Entry, "PASSWORD"}},
        {"Deny = 1\t# c;d", {K::Entry, "DENY"}},
        {"Deny = ; c", {K::Entry, "DENY"}},
        {"Deny = \"\"", {K::Entry, "DENY"}},
        // A NUL byte anywhere: at the head, in a value, in a comment.
        {std::string("\0Deny = 127.0.0.1", 17), {K::NulByte, ""}},
        {std::string("Deny = 1\0 2", 11), {K::NulByte, "DENY"}},
        {std::string("; c\0", 4), {K::NulByte, ""}},
    };
    vrex_test::TempDir dir("ini");
    std::string text;
    for (const auto& c : cases)
        text += c.first + "\n";
    int h = Ini::Open(dir.write("a.ini", text).c_str(), "");
    ASSERT_GE(h, 0);
    int line = 0;
    for (const auto& c : cases) {
        Ini::LineKind kind = K::Blank;
        char name[64] = "junk";
        ASSERT_EQ(Ini::NextLine(h, &kind, name, sizeof name), 0) << c.first;
        EXPECT_EQ(kind, c.second.first) << c.first;
        EXPECT_STREQ(name, c.second.second) << c.first;
        EXPECT_EQ(Ini::Line(h), ++line) << c.first;
    }
    Ini::LineKind kind;
    char name[8];
    EXPECT_EQ(Ini::NextLine(h, &kind, name, sizeof name), 1);
    EXPECT_EQ(Ini::NextLine(h, &kind, name, 0), -1);
    EXPECT_EQ(Ini::Close(h), 0);
}

TEST(IniSyntax, NamesAndValuesAreCutToTheirBuffers) {
    vrex_test::TempDir dir("ini");
    int h = Ini::Open(dir.write("a.ini", "Longname = abcdef\n").c_str(), "");
    ASSERT_GE(h, 0);
    Entries e = read_entries(h, 4, 3);
    EXPECT_EQ(e, (Entries{{"LON", "ab"}}));
    ASSERT_EQ(Ini::FindSection(h, ""), 0);
    EXPECT_EQ(read_entries(h, 1, 1), (Entries{{"", ""}}));
    EXPECT_EQ(Ini::Close(h), 0);
}

const char* const kSections = "top = 1\n"
                              "[  Sales  ]\n"
                              "a = 1\n"
                              "# c = 3\n"
                              "b = 2\n"
                              "[broken\n"
                              "x = 9\n"
                              "[Empty]\n"
                              "[Stock]\n"
                              "[inner] = 5\n";

TEST(IniSections, HeadersWithBlanksAndAnyCase) {
    vrex_test::TempDir dir("ini");
    std::string path = dir.write("a.ini", kSections);
    int h = Ini::Open(path.c_str(), "sales");
    ASSERT_GE(h, 0);
    // The unterminated "[broken" stops the section's entries like a header would.
    EXPECT_EQ(read_entries(h), (Entries{{"A", "1"}, {"B", "2"}}));
    char name[64];
    // "[broken" has no ']' and is no header; the walk goes on to the next real one.
    ASSERT_EQ(Ini::NextSection(h, name, sizeof name), 0);
    EXPECT_STREQ(name, "EMPTY");
    EXPECT_TRUE(read_entries(h).empty());
    ASSERT_EQ(Ini::NextSection(h, name, sizeof name), 0);
    EXPECT_STREQ(name, "STOCK");
    // "[inner] = 5" has text after its ']': no header either.
    EXPECT_EQ(Ini::NextSection(h, name, sizeof name), 1);

    EXPECT_EQ(Ini::FindSection(h, "STOCK"), 0);
    EXPECT_EQ(Ini::FindSection(h, "nothing"), 1);
    EXPECT_TRUE(read_entries(h).empty());
    EXPECT_EQ(Ini::FindSection(h, ""), 0);
    EXPECT_EQ(read_entries(h), (Entries{{"TOP", "1"}}));
    ASSERT_EQ(Ini::NextSection(h, name, 4), 0);
    EXPECT_STREQ(name, "SAL");
    EXPECT_EQ(Ini::Close(h), 0);

    // A missing section still gives a handle, positioned at the end.
    h = Ini::Open(path.c_str(), "missing");
    ASSERT_GE(h, 0);
    EXPECT_TRUE(read_entries(h).empty());
    EXPECT_EQ(Ini::NextSection(h, name, sizeof name), 1);
    EXPECT_EQ(Ini::Close(h), 0);
}

TEST(IniSections, EntryAtNextHeaderPutsTheHeaderBack) {
    vrex_test::TempDir dir("ini");
    int h = Ini::Open(dir.write("a.ini", "[one]\nk = v\n[two]\nm = n\n").c_str(), "ONE");
    ASSERT_GE(h, 0);
    char name[16], value[16];
    ASSERT_EQ(Ini::NextEntry(h, name, sizeof name, value, sizeof value), 0);
    EXPECT_EQ(Ini::NextEntry(h, name, sizeof name, value, sizeof value), 1);
    EXPECT_EQ(Ini::NextEntry(h, name, sizeof name, value, sizeof value), 1);
    ASSERT_EQ(Ini::NextSection(h, name, sizeof name), 0);
    EXPECT_STREQ(name, "TWO");
    EXPECT_EQ(read_entries(h), (Entries{{"M", "n"}}));
    EXPECT_EQ(Ini::Close(h), 0);
}

TEST(IniHandles, SlotsAndErrors) {
    vrex_test::TempDir dir("ini");
    std::string path = dir.write("a.ini", "[s]\nk = v\n");
    int h[Ini::MAX_OPEN];
    for (int& x : h)
        ASSERT_GE(x = Ini::Open(path.c_str(), ""), 0);
    for (int i = 1; i < Ini::MAX_OPEN; ++i)
        EXPECT_NE(h[i - 1], h[i]);
    errno = 0;
    EXPECT_EQ(Ini::Open(path.c_str(), ""), -1);
    EXPECT_EQ(errno, ENOSPC);
    EXPECT_EQ(ini_errno(), ENOSPC);
    // A freed slot is used again.
    EXPECT_EQ(Ini::Close(h[1]), 0);
    EXPECT_EQ(Ini::Open(path.c_str(), "s"), h[1]);

    char name[8], value[8];
    struct Bad {
        const char* what;
        int rc;
    };
    EXPECT_EQ(Ini::Close(h[2]), 0);
    const Bad bad[] = {
        {"handle -1", Ini::NextEntry(-1, name, 8, value, 8)},
        {"handle past the table", Ini::FindSection(Ini::MAX_OPEN, "s")},
        {"closed slot", Ini::NextSection(h[2], name, 8)},
        {"closed slot close", Ini::Close(h[2])},
        {"name size 0", Ini::NextEntry(h[0], name, 0, value, 8)},
        {"value size -1", Ini::NextEntry(h[0], name, 8, value, -1)},
        {"section size 0", Ini::NextSection(h[0], name, 0)},
    };
    for (const Bad& b : bad) {
        EXPECT_EQ(b.rc, -1) << b.what;
    }
    EXPECT_EQ(ini_errno(), EINVAL);
    for (int i = 0; i < Ini::MAX_OPEN; ++i) {
        if (i != 2) {
            EXPECT_EQ(Ini::Close(h[i]), 0) << i;
        }
    }

    // A file that cannot be opened keeps the system's errno and names this module and a check.
    EXPECT_EQ(Ini::Open(dir.file("missing.ini").c_str(), ""), -1);
    EXPECT_EQ(errno, ENOENT);
    EXPECT_EQ(ini_errno(), ENOENT);
    std::string module = ini_error_file();
    EXPECT_NE(module.find("ini.cpp"), std::string::npos) << module;
    EXPECT_GT(ini_error_line(), 0);
}

TEST(IniHandles, PathsThatAreNoRegularFileAreRefused) {
    vrex_test::TempDir dir("ini");
    // A folder, a device that never ends and a FIFO that would wait for a writer: refused at the
    // open (at once, never read), the slot left free.
    std::string fifo = dir.file("fifo");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    for (const std::string& path : {dir.path(), std::string("/dev/zero"), fifo}) {
        for (const char* section : {"", "config"}) {
            errno = 0;
            EXPECT_EQ(Ini::Open(path.c_str(), section), -1) << path;
            EXPECT_EQ(errno, Ini::NOT_REGULAR) << path;
            EXPECT_EQ(ini_errno(), Ini::NOT_REGULAR) << path;
        }
    }
    // Three slots are free still.
    std::string path = dir.write("a.ini", "");
    int all[3];
    for (int& x : all)
        EXPECT_GE(x = Ini::Open(path.c_str(), ""), 0);
    for (int x : all)
        EXPECT_EQ(Ini::Close(x), 0);
}

TEST(IniHandles, AFileLargerThanTheLimitIsRefused) {
    vrex_test::TempDir dir("ini");
    std::string path = dir.write("big.ini", "[s]\nk = v\n");
    ASSERT_EQ(truncate(path.c_str(), Ini::MAX_FILE + 1), 0);
    errno = 0;
    EXPECT_EQ(Ini::Open(path.c_str(), "s"), -1);
    EXPECT_EQ(errno, EFBIG);
    // At the limit it is read.
    ASSERT_EQ(truncate(path.c_str(), Ini::MAX_FILE), 0);
    int h = Ini::Open(path.c_str(), "s");
    ASSERT_GE(h, 0);
    EXPECT_EQ(read_entries(h), (Entries{{"K", "v"}}));
    EXPECT_EQ(Ini::Close(h), 0);
}

TEST(IniHandles, AnEditCountsFromTheNextRewind) {
    vrex_test::TempDir dir("ini");
    std::string path = dir.write("a.ini", "[s]\nk = 1\n");
    int h = Ini::Open(path.c_str(), "s");
    ASSERT_GE(h, 0);
    // Written in place (the same file): a walk goes on over what it read, the next rewind reads
    // the file as it now stands.
    dir.write("a.ini", "[s]\nk = 22\n[t]\nm = 3\n");
    EXPECT_EQ(read_entries(h), (Entries{{"K", "1"}}));
    ASSERT_EQ(Ini::FindSection(h, "s"), 0);
    EXPECT_EQ(read_entries(h), (Entries{{"K", "22"}}));
    ASSERT_EQ(Ini::FindSection(h, "t"), 0);
    EXPECT_EQ(read_entries(h), (Entries{{"M", "3"}}));
    EXPECT_EQ(Ini::Close(h), 0);
}

// A memory file of that name holding text, with those seals added: its descriptor.
int memory_file(const std::string& name, const std::string& text, int seals) {
    int fd = memfd_create(name.c_str(), MFD_CLOEXEC | MFD_ALLOW_SEALING);
    EXPECT_GE(fd, 0);
    EXPECT_EQ(write(fd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
    EXPECT_EQ(fcntl(fd, F_ADD_SEALS, seals), 0);
    return fd;
}

// Whether this process maps the memory file of that name.
bool memory_file_mapped(const std::string& name) {
    std::ifstream maps("/proc/self/maps");
    for (std::string line; std::getline(maps, line);)
        if (line.find("/memfd:" + name + " ") != std::string::npos)
            return true;
    return false;
}

TEST(IniHandles, ASealedFileIsMappedNotCopiedAndReadAsAnyOther) {
    // Only a file that can neither be written nor cut short is mapped: a mapping of one that may
    // shrink would fault past its new end.
    struct Case {
        int seals;
        bool mapped;
    };
    const Case cases[] = {
        {F_SEAL_WRITE | F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_SEAL, true},
        {F_SEAL_WRITE | F_SEAL_SHRINK | F_SEAL_GROW, true},
        {F_SEAL_WRITE | F_SEAL_GROW, false},
        {0, false},
    };
    int n = 0;
    for (const Case& c : cases) {
        const std::string name = "ini-test-" + std::to_string(getpid()) + "-" + std::to_string(++n);
        // The byte-order mark is passed over in a mapping as in a copy.
        int fd = memory_file(name, "\xEF\xBB\xBF[a]\nx = 1\n[b]\ny = 2\n", c.seals);
        const std::string path = "/proc/self/fd/" + std::to_string(fd);
        int h = Ini::Open(path.c_str(), "a");
        ASSERT_GE(h, 0) << c.seals;
        EXPECT_EQ(memory_file_mapped(name), c.mapped) << c.seals;
        EXPECT_EQ(read_entries(h), (Entries{{"X", "1"}})) << c.seals;
        ASSERT_EQ(Ini::FindSection(h, "b"), 0) << c.seals;
        EXPECT_EQ(read_entries(h), (Entries{{"Y", "2"}})) << c.seals;
        EXPECT_EQ(Ini::Close(h), 0);
        EXPECT_FALSE(memory_file_mapped(name)) << c.seals;
        close(fd);
    }
    // An empty sealed file has nothing to map: no section, no entry.
    int fd = memory_file("ini-test-empty", "", F_SEAL_WRITE | F_SEAL_SHRINK | F_SEAL_GROW);
    int h = Ini::Open(("/proc/self/fd/" + std::to_string(fd)).c_str(), "");
    ASSERT_GE(h, 0);
    EXPECT_EQ(Ini::FindSection(h, "a"), 1);
    EXPECT_EQ(Ini::Close(h), 0);
    close(fd);
}

TEST(IniLines, TheLineOfTheLastEntryOrHeader) {
    vrex_test::TempDir dir("ini");
    std::string long_value(1500, 'v');
    std::string text = "; comment\n" // 1
                       "[a]\n"       // 2
                       "k1 = 1\n"    // 3
                       "\n"          // 4
                       "k2 = " +
                       long_value +
                       "\n"        // 5, too long
                       "k3 = 3\n"  // 6
                       "[b]\n"     // 7
                       "# k = x\n" // 8
                       "k4 = 4";   // 9, no line feed
    int h = Ini::Open(dir.write("a.ini", text).c_str(), "");
    ASSERT_GE(h, 0);
    EXPECT_EQ(Ini::Line(h), 0);
    char name[16], value[2048];
    ASSERT_EQ(Ini::FindSection(h, "a"), 0);
    EXPECT_EQ(Ini::Line(h), 2);
    std::vector<int> lines;
    while (Ini::NextEntry(h, name, sizeof name, value, sizeof value) == 0)
        lines.push_back(Ini::Line(h));
    // Line 5 is too long: skipped whole.
    EXPECT_EQ(lines, (std::vector<int>{3, 6}));
    // The header read and put back is read again, with its own number.
    ASSERT_EQ(Ini::NextSection(h, name, sizeof name), 0);
    EXPECT_STREQ(name, "B");
    EXPECT_EQ(Ini::Line(h), 7);
    ASSERT_EQ(Ini::NextEntry(h, name, sizeof name, value, sizeof value), 0);
    EXPECT_EQ(Ini::Line(h), 9);
    // A rewind counts afresh.
    ASSERT_EQ(Ini::FindSection(h, "b"), 0);
    EXPECT_EQ(Ini::Line(h), 7);
    EXPECT_EQ(Ini::Close(h), 0);
    EXPECT_EQ(Ini::Line(h), 0);
}

// The texts the section search is checked on: brackets inside values, NUL bytes, long lines,
// carriage returns, a last line without its feed, and random texts over the characters that
// matter to the search (no NUL byte there: the walk reports a line holding one by that alone,
// header or not).
std::vector<std::string> section_texts() {
    std::vector<std::string> texts = {
        "k = [a]\n x[a]\n[a]\nv = 1\n",
        std::string("\0[a]\n[a]\n", 10),
        std::string(1100, ' ') + "[a]\n\t [a]\r\n",
        "[b]\n[ a ]\n",
        "[a] = 1\n[a] x\n;[a]\n",
        "k = 1\nk = 2",
        "k = 1\n\n[a\n",
        "\xEF\xBB\xBF[b]\n[A]\n[a]\n",
        "",
    };
    const char alphabet[] = {'[', ']', 'a', 'b', '\n', '\n', ' ', '\t', '\r', '=', ';'};
    unsigned seed = 7;
    for (int i = 0; i < 400; ++i) {
        std::string text;
        const int n = static_cast<int>((seed = seed * 1103515245u + 12345u) >> 16) % 120;
        for (int j = 0; j < n; ++j)
            text += alphabet[((seed = seed * 1103515245u + 12345u) >> 16) % sizeof alphabet];
        texts.push_back(text);
    }
    return texts;
}

// Finding a section stops where a walk through every line stops, at the same header with the same
// line count, and to the end when none matches: in a file, and in a sealed copy that has an index.
void expect_search_as_walk(int h) {
    for (const char* section : {"a", "B", "missing"}) {
        SCOPED_TRACE(section);
        // The walk: every line in turn until the header of section.
        ASSERT_EQ(Ini::FindSection(h, ""), 0);
        int walk_found = 1;
        Ini::LineKind kind;
        char name[64];
        while (Ini::NextLine(h, &kind, name, sizeof name) == 0)
            if (kind == Ini::LineKind::Header && strcasecmp(name, section) == 0) {
                walk_found = 0;
                break;
            }
        const int walk_line = Ini::Line(h);
        char walk_next[64] = "";
        const int walk_next_rc = Ini::NextLine(h, &kind, walk_next, sizeof walk_next);
        const int walk_next_line = Ini::Line(h);

        EXPECT_EQ(Ini::FindSection(h, section), walk_found);
        EXPECT_EQ(Ini::Line(h), walk_line);
        char next[64] = "";
        EXPECT_EQ(Ini::NextLine(h, &kind, next, sizeof next), walk_next_rc);
        EXPECT_STREQ(next, walk_next);
        EXPECT_EQ(Ini::Line(h), walk_next_line);
    }
}

TEST(IniSections, FindingASectionStopsWhereAWalkOfEveryLineStops) {
    const std::vector<std::string> texts = section_texts();
    vrex_test::TempDir dir("ini");
    for (size_t t = 0; t < texts.size(); ++t) {
        SCOPED_TRACE("text " + std::to_string(t));
        const int h = Ini::Open(dir.write("a.ini", texts[t]).c_str(), "");
        ASSERT_GE(h, 0);
        expect_search_as_walk(h);
        EXPECT_EQ(Ini::Close(h), 0);
    }
}

TEST(IniSections, ASealedCopyWithAnIndexIsSearchedAsItsWalk) {
    const std::vector<std::string> texts = section_texts();
    // Indexes stay valid for as long as the process runs.
    static std::vector<std::string> indexes;
    indexes.reserve(texts.size() + 1);
    const int seals = F_SEAL_WRITE | F_SEAL_SHRINK | F_SEAL_GROW;
    for (size_t t = 0; t < texts.size(); ++t) {
        SCOPED_TRACE("text " + std::to_string(t));
        const int fd = memory_file("ini-index-" + std::to_string(getpid()), texts[t], seals);
        const std::string path = "/proc/self/fd/" + std::to_string(fd);
        int h = Ini::Open(path.c_str(), "");
        ASSERT_GE(h, 0);
        indexes.push_back(Ini::Index(h));
        EXPECT_EQ(Ini::Close(h), 0);
        Ini::UseIndex(path.c_str(), indexes.back().data(), indexes.back().size());
        h = Ini::Open(path.c_str(), "");
        ASSERT_GE(h, 0);
        expect_search_as_walk(h);
        EXPECT_EQ(Ini::Close(h), 0);
        close(fd);
    }
}

TEST(IniSections, AnIndexOfAnotherTextOrADamagedOneIsNotTrusted) {
    const int seals = F_SEAL_WRITE | F_SEAL_SHRINK | F_SEAL_GROW;
    // Two texts of one size: the index of the first does not fit the second.
    const int first = memory_file("ini-index-first", "[a]\nx = 1\n[b]\ny = 2\n", seals);
    const int second = memory_file("ini-index-second", "[b]\ny = 2\n[a]\nx = 1\n", seals);
    const std::string first_path = "/proc/self/fd/" + std::to_string(first);
    const std::string second_path = "/proc/self/fd/" + std::to_string(second);
    int h = Ini::Open(first_path.c_str(), "");
    ASSERT_GE(h, 0);
    static const std::string index = Ini::Index(h);
    EXPECT_EQ(Ini::Close(h), 0);
    Ini::UseIndex(second_path.c_str(), index.data(), index.size());
    h = Ini::Open(second_path.c_str(), "a");
    ASSERT_GE(h, 0);
    EXPECT_EQ(read_entries(h), (Entries{{"X", "1"}}));
    EXPECT_EQ(Ini::Line(h), 4);
    EXPECT_EQ(Ini::FindSection(h, "b"), 0);
    EXPECT_EQ(read_entries(h), (Entries{{"Y", "2"}}));
    EXPECT_EQ(Ini::Close(h), 0);

    // Every cut of the index, and every byte of it changed, is refused or answers within it.
    const size_t size = std::strlen("[a]\nx = 1\n[b]\ny = 2\n");
    ini_index::Place place;
    EXPECT_EQ(ini_index::Find(index.data(), index.size(), size, "B", &place), 0);
    EXPECT_EQ(place.line, 3);
    EXPECT_EQ(ini_index::Find(index.data(), index.size(), size + 1, "B", &place), -1);
    for (size_t cut = 0; cut < index.size(); ++cut)
        EXPECT_EQ(ini_index::Find(index.data(), cut, size, "B", &place), -1) << cut;
    for (size_t at = 0; at < index.size(); ++at) {
        std::string damaged = index;
        damaged[at] = static_cast<char>(damaged[at] ^ 0xA5);
        const int rc = ini_index::Find(damaged.data(), damaged.size(), size, "B", &place);
        EXPECT_GE(rc, -1);
        if (rc == 0) {
            EXPECT_LE(place.offset, size);
        }
    }
    close(first);
    close(second);
}

TEST(IniFuzz, RandomFiles) {
    std::vector<std::string> seeds = {
        kSections,
        "[a]\nk = \"q;x\"\n k2 = 'y' # c\n[ b ]\n=\n[]\n",
        "[\n]\n[x]]\n[[y]\n#[z]\n;k=v\nk==v\n\tk = v \t\n",
        std::string("a = b\0c\n[s\0t]\n", 14),
        std::string(1030, '[') + "]\n" + std::string(1100, 'k') + "=v\n",
    };
    vrex_test::FuzzLoopOptions options;
    options.random_inputs = 600;
    options.max_random_size = 96;
    EXPECT_GT(vrex_test::run_fuzz_loop(fuzz_ini_file, seeds, options), seeds.size());
}

} // namespace
