// Hex dumps of the trace facility: row format, header forms and the >= 1024-byte rule.

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "common/gdebug.h"
#include "support/trace_capture.h"

namespace {

// Values wrap at 256: byte i holds i mod 256, so offset 0x400 starts again at 0x00. The tail test
// relies on this to tell which bytes a row was given.
std::vector<unsigned char> counting_bytes(unsigned n) {
    std::vector<unsigned char> v(n);
    for (unsigned i = 0; i < n; ++i)
        v[i] = static_cast<unsigned char>(i);
    return v;
}

// The offsets ("%03x:") of the dump rows in the captured lines, and "skip" for the skip line.
std::vector<std::string> row_heads(vrex_test::TraceCapture& capture) {
    std::vector<std::string> heads;
    // A row needs both a colon and a bar. The header "t: buffer contains ..." has the colon but no
    // bar, so it is left out, and the skip line is matched first because it has neither.
    for (const auto& l : capture.lines()) {
        if (l == "... skipped ...")
            heads.push_back("skip");
        else if (l.size() > 4 && l.find(':') != std::string::npos && l.find('|') != std::string::npos)
            heads.push_back(l.substr(0, l.find(':')));
    }
    return heads;
}

// Both ends are included: offsets(0, 0) gives the single row "000", and offsets(0x300, 0x400)
// gives 17 rows.
std::vector<std::string> offsets(unsigned from, unsigned to) {
    std::vector<std::string> v;
    for (unsigned o = from; o <= to; o += 16) {
        char b[16];
        std::snprintf(b, sizeof b, "%03x", o);
        v.push_back(b);
    }
    return v;
}

TEST(GdebugDump, RowFormat) {
    vrex_test::TraceCapture capture("");
    // 18 bytes fill one row and leave two for the next, which must be padded to keep the text
    // column in place. 0x1f and 0x7f lie just outside the printable range and show as dots; 0x20
    // and 0x7e are its ends and show as themselves.
    const unsigned char data[] = {'A', 'B', 0x00, 0x1f, 0x20, 0x7e, 0x7f, 0xff, 'h',
                                  'i', 'j', 'k',  'l',  'm',  'n',  'o',  'Z',  0x0a};
    gdebug_dump("title", data, sizeof data);
    EXPECT_EQ(capture.text(), "title: buffer contains 18 bytes of data\n"
                              "000: 41 42 00 1f 20 7e 7f ff 68 69 6a 6b 6c 6d 6e 6f |AB.. ~..hijklmno|\n"
                              "010: 5a 0a                                           |Z.              |\n");
}

TEST(GdebugDump, HeaderWithTimeStamp) {
    vrex_test::TraceCapture capture("", vrex_test::TraceCapture::Stamps::On);
    // The format has no conversions, so the stamp is the literal word and the expected text stays
    // fixed. With stamps on, the title ends the first line and the size line follows without it.
    gdebug_set_timefmt("STAMP");
    const unsigned char data[] = {1, 2, 3};
    gdebug_dump("net_recv", data, sizeof data);
    char pid[32];
    std::snprintf(pid, sizeof pid, "(%5u)", static_cast<unsigned>(getpid()));
    EXPECT_EQ(capture.text(),
              std::string("STAMP ") + pid +
                  " net_recv\n"
                  "buffer contains 3 bytes of data\n"
                  "000: 01 02 03                                        |...             |\n");
}

TEST(GdebugDump, EmptyBuffer) {
    vrex_test::TraceCapture capture("");
    gdebug_dump("none", nullptr, 0);
    EXPECT_EQ(capture.text(), "none: buffer contains 0 bytes of data\n");
}

struct SizeCase {
    unsigned size;
    std::vector<std::string> heads;
};

std::vector<std::string> concat(std::vector<std::string> a, const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

TEST(GdebugDump, LargeBuffersShowHeadAndTail) {
    // The head is 256 bytes, rows 000 to 0f0. The tail starts 256 bytes before the end, rounded
    // down to a row: for 1030 that is 774 = 0x306, so 0x300, which makes 17 tail rows with six
    // bytes in the last.
    const SizeCase cases[] = {
        {16, offsets(0, 0)},
        {17, offsets(0, 0x10)},
        {1023, offsets(0, 0x3f0)}, // below 1024 every row
        {1024, concat(concat(offsets(0, 0xf0), {"skip"}), offsets(0x300, 0x3f0))},
        {1030, concat(concat(offsets(0, 0xf0), {"skip"}), offsets(0x300, 0x400))},
        // (4000 - 256) = 0xea0, already a row boundary
        {4000, concat(concat(offsets(0, 0xf0), {"skip"}), offsets(0xea0, 0xf90))},
    };
    for (const auto& c : cases) {
        // A new capture for each size, since captured lines add up and would mix with those of the
        // size before.
        vrex_test::TraceCapture capture("");
        auto data = counting_bytes(c.size);
        gdebug_dump("t", data.data(), c.size);
        EXPECT_EQ(row_heads(capture), c.heads) << "size " << c.size;
    }
}

TEST(GdebugDump, TailRowsCarryTheirOwnBytes) {
    vrex_test::TraceCapture capture("");
    auto data = counting_bytes(1030);
    gdebug_dump("t", data.data(), 1030);
    auto lines = capture.lines();
    ASSERT_FALSE(lines.empty());
    // Offset 0x400 holds bytes 1024..1029, which count 0x00..0x05 again.
    EXPECT_EQ(lines.back(), "400: 00 01 02 03 04 05                               |......          |");
}

TEST(GdebugDump, RowsFromAnOffset) {
    vrex_test::TraceCapture capture("");
    auto data = counting_bytes(40);
    // The second argument is the end of the buffer, not a count from the offset: bytes 16 to 39
    // make two rows, where 40 bytes from offset 16 would add a row "030". Labels count from the
    // buffer's start.
    gdebug_hexdump_rows(data.data(), 40, 16);
    EXPECT_EQ(row_heads(capture), (std::vector<std::string>{"010", "020"}));
}

TEST(GdebugDump, NothingWithoutStream) {
    vrex_test::TraceCapture capture("");
    gdebug_set_output_ex(nullptr, 0);
    auto data = counting_bytes(8);
    gdebug_dump("t", data.data(), 8); // no stream and no event-log path: must not crash
    // The explicit switch left the capture's stream open, so it can be attached again.
    gdebug_set_output_ex(capture.stream(), 1);
    EXPECT_EQ(capture.text(), "");
}

} // namespace
