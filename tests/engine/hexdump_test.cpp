// debug_hexdump: header line, 64-byte text lines, the head-and-tail form of long buffers.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "common/gdebug.h"
#include "engine/util/hexdump.h"
#include "support/trace_capture.h"

namespace {

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// 'A' throughout, a control byte first and 'Z' last, so the ends of each line show.
std::vector<unsigned char> buffer(size_t n) {
    // Needs n of at least 1, since front() and back() of an empty vector are undefined; the empty
    // case passes null instead.
    std::vector<unsigned char> data(n, 'A');
    data.front() = 0x01;
    data.back() = 'Z';
    return data;
}

std::string dump(size_t n) {
    vrex_test::TraceCapture trace("K2", vrex_test::TraceCapture::Stamps::On);
    std::vector<unsigned char> data = buffer(n);
    debug_hexdump("vrex_prepare", data.data(), static_cast<unsigned>(n));
    return trace.text();
}

TEST(DebugHexdump, HeaderCarriesTimeProcessTitleAndLength) {
    std::vector<std::string> lines = lines_of(dump(10));
    ASSERT_EQ(lines.size(), 2u);
    char pid[16];
    std::snprintf(pid, sizeof pid, "(%5u)", static_cast<unsigned>(getpid()));
    // Month, day and time take 3 + 1 + 2 + 1 + 8 = 15 characters, hence the cut at 15 below.
    const std::regex stamp("[A-Z][a-z]{2} [0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2}");
    EXPECT_TRUE(std::regex_match(lines[0].substr(0, 15), stamp)) << lines[0];
    EXPECT_EQ(lines[0].substr(15), " " + std::string(pid) + " vrex_prepare: 10 bytes");
    // The 10 bytes print as a dot for 0x01, eight A and Z; 54 blanks fill the line to 64.
    EXPECT_EQ(lines[1], "000: |." + std::string(8, 'A') + "Z" + std::string(54, ' ') + "|");
}

TEST(DebugHexdump, ShortBufferWhole) {
    std::vector<std::string> lines = lines_of(dump(2047));
    // 2047 = 31 * 64 + 63: the header and 32 text lines, the last at 31 * 64 = 0x7c0 with one
    // blank of padding.
    ASSERT_EQ(lines.size(), 33u);
    EXPECT_EQ(lines[1], "000: |." + std::string(63, 'A') + "|");
    EXPECT_EQ(lines[2], "040: |" + std::string(64, 'A') + "|");
    EXPECT_EQ(lines[32], "7c0: |" + std::string(62, 'A') + "Z |");
}

TEST(DebugHexdump, LongBufferHeadAndTail) {
    std::vector<std::string> lines = lines_of(dump(2048));
    // Header, four head lines, the skip mark and four tail lines from 2048 - 256 = 0x700.
    ASSERT_EQ(lines.size(), 10u);
    EXPECT_EQ(lines[1], "000: |." + std::string(63, 'A') + "|");
    EXPECT_EQ(lines[4], "0c0: |" + std::string(64, 'A') + "|");
    EXPECT_EQ(lines[5], "... skipped ...");
    EXPECT_EQ(lines[6], "700: |" + std::string(64, 'A') + "|");
    EXPECT_EQ(lines[9], "7c0: |" + std::string(63, 'A') + "Z|");
}

TEST(DebugHexdump, TailStartsAtSixteenByteBoundary) {
    std::vector<std::string> lines = lines_of(dump(2050));
    // 2050 - 256 = 1794 is rounded down to 1792 = 0x700, so the tail holds 258 bytes and needs a
    // fifth line for the last two.
    ASSERT_EQ(lines.size(), 11u);
    EXPECT_EQ(lines[6], "700: |" + std::string(64, 'A') + "|");
    EXPECT_EQ(lines[10], "800: |AZ" + std::string(62, ' ') + "|");
}

TEST(DebugHexdump, NothingWithoutOutputStream) {
    vrex_test::TraceCapture trace("K2");
    gdebug_set_output_ex(nullptr, 0);
    std::vector<unsigned char> data = buffer(100);
    debug_hexdump("none", data.data(), 100);
    EXPECT_EQ(trace.text(), "");
}

TEST(DebugHexdump, EmptyBufferHeaderOnly) {
    vrex_test::TraceCapture trace("K2");
    debug_hexdump("empty", nullptr, 0);
    EXPECT_THAT(trace.text(), testing::EndsWith(") empty: 0 bytes\n"));
    EXPECT_EQ(lines_of(trace.text()).size(), 1u);
}

// A dump is one block in the trace: lines other threads trace meanwhile come before or after it,
// never between its lines.
TEST(DebugHexdump, DumpIsNotMixedWithLinesOfOtherThreads) {
    vrex_test::TraceCapture trace("K2");
    constexpr int kDumps = 200;
    std::vector<unsigned char> data = buffer(2048);
    std::thread other([] {
        for (int i = 0; i < kDumps * 10; ++i)
            gdebug_printf('K', 2, "other %d", i);
    });
    for (int i = 0; i < kDumps; ++i)
        debug_hexdump("block", data.data(), 2048);
    other.join();
    std::vector<std::string> lines = lines_of(trace.text());
    int dumps = 0;
    for (size_t i = 0; i < lines.size(); ++i) {
        if (lines[i].find(") block: 2048 bytes") == std::string::npos)
            continue;
        ++dumps;
        // Nine lines belong to each header: four head, the skip mark, four tail. The check also
        // keeps the loop below inside the vector.
        ASSERT_LE(i + 9, lines.size() - 1);
        for (size_t j = i + 1; j <= i + 9; ++j)
            ASSERT_TRUE(lines[j][0] == '.' || lines[j].compare(3, 3, ": |") == 0)
                << "line " << j << ": " << lines[j];
    }
    // Without this count the test would pass even if no header was found.
    EXPECT_EQ(dumps, kDumps);
}

} // namespace
