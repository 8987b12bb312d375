// Collating sequence files (names, header, map checks, refusals that keep the previous
// sequence) and comparison with and without a sequence; a bounded fuzz loop over damaged files.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "engine/util/nls_collate.h"
#include "engine/util/nls_ctype.h"
#include "support/temp_dir.h"
#include "support/trace_capture.h"

namespace {

using Entries = std::vector<std::string>; // weights of byte values 0..255

// Header: magic, order, version, 80-byte name field, then the four size bytes as given.
std::string header(const std::string& size_bytes, char order = 'B', const std::string& name = "seq",
                   const std::string& magic = "ZV", char version = '1') {
    // Magic, order and version take 4 bytes and the name 80, so the size starts at byte 84 and the
    // map at byte 88. Shorter names are filled up with NULs, and a name of 80 characters leaves
    // none.
    std::string h = magic + order + version + name;
    h.resize(84, '\0');
    return h + size_bytes;
}

// Each entry is a count byte followed by that many weights, in order of byte value. An empty entry
// is a lone zero byte, and the identity map takes 256 * 2 = 512 bytes.
std::string map_of(const Entries& entries) {
    std::string map;
    for (const std::string& w : entries)
        map += static_cast<char>(w.size()) + w;
    return map;
}

// The braced list keeps zero bytes that a C string would end at: 512 becomes 0, 0, 2, 0.
std::string size_be(size_t n) {
    return {static_cast<char>(n >> 24), static_cast<char>(n >> 16), static_cast<char>(n >> 8),
            static_cast<char>(n)};
}

// A whole file in big-endian order for these entries.
std::string file_of(const Entries& entries, const std::string& name = "seq") {
    std::string map = map_of(entries);
    return header(size_be(map.size()), 'B', name) + map;
}

Entries identity() {
    Entries e(256);
    for (int c = 0; c < 256; ++c)
        e[c] = std::string(1, static_cast<char>(c));
    return e;
}

// ASCII letters weigh the same in either case.
Entries case_folding() {
    // Lower-case letters take the weight of their capitals, so 'a' and 'A' both weigh 0x41.
    Entries e = identity();
    for (int c = 'a'; c <= 'z'; ++c)
        e[c] = std::string(1, static_cast<char>(std::toupper(c)));
    return e;
}

// Reduces a result to -1, 0 or 1, so that two comparisons can be set equal or negated whatever
// size of number the comparison returns.
int sign(int v) {
    return (v > 0) - (v < 0);
}

// Lengths are passed along with the data, so a string does not end at a NUL.
int cmp(const std::string& a, const std::string& b) {
    return sign(nls_collate_cmp(a.data(), a.size(), b.data(), b.size()));
}

class CollateTest : public testing::Test {
  protected:
    void SetUp() override {
        // The character set and the loaded sequence are global, so each test starts from a known
        // set and from plain byte order.
        nls_set_charset("ISO8859-1");
        nls_unload_collation();
        std::filesystem::create_directories(dir_.path() + "/nls/collate");
    }
    // Without this, tests elsewhere in the process would compare by the last sequence loaded here.
    void TearDown() override { nls_unload_collation(); }

    std::string path(const std::string& file) const { return dir_.path() + "/nls/collate/" + file; }

    void write(const std::string& file, const std::string& bytes) const {
        // The stream is a temporary and closes at the end of the statement, so the file is
        // complete before a load reads it.
        std::ofstream(path(file), std::ios::binary | std::ios::trunc) << bytes;
    }

    // Loads sequence name after writing bytes as its file for the current set.
    int load(const std::string& name, const std::string& bytes) {
        // The file name ends in the set's own short name, iso88591 for ISO8859-1, so the set must
        // be chosen before this call.
        write(name + "." + nls_charset_name(), bytes);
        return nls_load_collation(name.c_str(), dir_.path().c_str());
    }

    vrex_test::TempDir dir_{"vrex-engine"};
};

TEST_F(CollateTest, ByteOrderWithoutSequence) {
    EXPECT_LT(cmp("abc", "abcd"), 0);
    EXPECT_GT(cmp("abd", "abc"), 0);
    EXPECT_EQ(cmp("abc", "abc"), 0);
    EXPECT_EQ(cmp("", ""), 0);
    // 0xE0 is 224 and sorts after 'a' at 97; as a signed char it would be -32 and sort before it.
    EXPECT_GT(cmp("\xE0", "a"), 0); // unsigned bytes
    EXPECT_LT(cmp("Ab", "ab"), 0);
}

TEST_F(CollateTest, WeightsDecideFromFirstDifference) {
    Entries e = case_folding();
    // Both letters get the single weight 5, which makes two different bytes equal.
    e['x'] = "\x05";
    e['y'] = "\x05";
    ASSERT_EQ(load("fold", file_of(e, "folding")), 0);
    // The name reported is the one in the file's header, not the one the sequence was loaded by.
    EXPECT_STREQ(nls_collation_name(), "folding");
    EXPECT_EQ(cmp("Ab", "ab"), 0);
    EXPECT_EQ(cmp("ax", "ay"), 0);
    EXPECT_LT(cmp("ab", "AC"), 0);
    EXPECT_LT(cmp("abc", "abcd"), 0); // equal prefix: the shorter first
    // The side that runs out of weights first sorts first; 'Ab' is not 'abc'.
    EXPECT_LT(cmp("Ab", "abc"), 0);
    EXPECT_GT(cmp("abc", "Ab"), 0);

    // Now y weighs 5 then 7 while x weighs just 5, so x runs out first and sorts first.
    e['y'] = "\x05\x07";
    ASSERT_EQ(load("fold", file_of(e)), 0);
    EXPECT_LT(cmp("ax", "ay"), 0);
    EXPECT_GT(cmp("ay", "ax"), 0);
    // The weights are A 5 5 against A 5 7 5, so the x added to both sides does not change the
    // order.
    EXPECT_EQ(cmp("axx", "ayx"), cmp("ax", "ay"));
}

TEST_F(CollateTest, EmptyWeightSequencesAreSkipped) {
    Entries e = identity();
    // A byte with no weights takes no part in the comparison, wherever it stands in the string.
    e['-'] = "";
    ASSERT_EQ(load("skip", file_of(e)), 0);
    EXPECT_EQ(cmp("-b", "b"), 0);
    EXPECT_EQ(cmp("a-b", "ab"), 0);
    EXPECT_EQ(cmp("-a-", "a"), 0); // both sides run out together
    // Hyphens alone yield no weights at all, so the string sorts like an empty one.
    EXPECT_LT(cmp("--", "a"), 0);
    EXPECT_GT(cmp("a", "---"), 0);
}

TEST_F(CollateTest, FileNamesFollowSetAndVariant) {
    // The variant after the @ moves behind the set name: german@phone is looked up as
    // german.iso88591@phone.
    write("german.iso88591@phone", file_of(identity(), "phone"));
    EXPECT_EQ(nls_load_collation("german@phone", dir_.path().c_str()), 0);
    EXPECT_STREQ(nls_collation_name(), "phone");

    // HPROMAN8 appears in file names as roman8, and the same sequence name now leads to another
    // file.
    nls_set_charset("HPROMAN8");
    write("german.roman8", file_of(identity(), "roman"));
    EXPECT_EQ(nls_load_collation("german", dir_.path().c_str()), 0);
    EXPECT_STREQ(nls_collation_name(), "roman");
}

TEST_F(CollateTest, MapSizeByteOrderAndLimit) {
    std::string map = map_of(identity()); // 512 bytes
    // Read from the high byte these are 512, the true map size. Read from the low byte they are 2
    // * 65536 = 131072, far above the limit.
    const std::string bytes = {0, 0, 2, 0};
    EXPECT_EQ(load("order", header(bytes, 'B') + map), 0);
    EXPECT_EQ(load("order", header(bytes, 'L') + map), -1); // 131072
    EXPECT_EQ(load("order", header({0, 2, 0, 0}, 'L') + map), 0);

    // 256 entries of 31 weights fill exactly 8192 bytes.
    Entries big(256, std::string(31, '\x01'));
    // Each entry takes 1 + 31 = 32 bytes, and 256 * 32 = 8192 is the largest size accepted.
    EXPECT_EQ(load("big", file_of(big)), 0);
    std::string over = map_of(big) + "x";
    EXPECT_EQ(load("big", header(size_be(8193)) + over), -1);
}

TEST_F(CollateTest, NameFieldWithoutNulIsTakenWhole) {
    // The size bytes follow the name directly, so reading it must stop after 80 bytes and not wait
    // for a NUL.
    std::string h = header(size_be(512), 'B', std::string(80, 'n'));
    ASSERT_EQ(load("long", h + map_of(identity())), 0);
    EXPECT_EQ(std::string(nls_collation_name()), std::string(80, 'n'));
}

struct BadFile {
    const char* what; // the refusal's reason in the trace
    std::string bytes;
};

TEST_F(CollateTest, BadFilesAreRefusedAndPreviousSequenceStays) {
    const std::string map = map_of(identity());
    Entries missing_last = identity();
    // The map is well formed but has only 255 entries, so byte value 255 would have no weights.
    missing_last.pop_back();
    const std::string short_map = map_of(missing_last);
    // The declared size will match these 513 bytes, so it is the byte left over after 256 entries
    // that gives the map away.
    std::string spare = map_of(identity()) + "z";
    std::string overrun = map;
    // This is the count byte of the last entry: it claims 9 weights where a single byte is left.
    overrun[map.size() - 2] = 9; // last count runs past the end
    // A whole header is 88 bytes and the map 512, so the files of 87 and 511 bytes are each cut
    // one short. The others spoil the magic, the order, the version, the size or the map's
    // structure.
    const BadFile kBad[] = {
        {"incomplete file header", header(size_be(512)).substr(0, 87)},
        {"invalid file header", header(size_be(512), 'B', "seq", "VZ") + map},
        {"invalid file header", header(size_be(512), 'X') + map},
        {"invalid file header", header(size_be(512), 'B', "seq", "ZV", '2') + map},
        {"invalid map size", header(size_be(8193)) + map},
        {"incomplete map data", header(size_be(512)) + map.substr(0, 511)},
        {"inconsistent map data", header(size_be(spare.size())) + spare},
        {"inconsistent map data", header(size_be(overrun.size())) + overrun},
        {"inconsistent map data", header(size_be(short_map.size())) + short_map},
        {"inconsistent map data", header(size_be(0))},
    };
    ASSERT_EQ(load("good", file_of(case_folding(), "previous")), 0);
    for (const BadFile& b : kBad) {
        SCOPED_TRACE(b.what);
        // A new capture for each file, made after the good load, so that its text holds this
        // refusal and nothing else.
        vrex_test::TraceCapture trace("C0");
        EXPECT_EQ(load("bad", b.bytes), -1);
        EXPECT_EQ(trace.text(),
                  "C0: Failed to read collating sequence '" + path("bad.iso88591") + "': " + b.what + "\n");
        // The name and the weights must both survive, so a new file may replace the loaded
        // sequence only once it has passed every check.
        EXPECT_STREQ(nls_collation_name(), "previous");
        EXPECT_EQ(cmp("Ab", "ab"), 0); // the case-folding sequence still compares
    }
}

TEST_F(CollateTest, MissingFileIsTracedWithSystemText) {
    vrex_test::TraceCapture trace("C0");
    EXPECT_EQ(nls_load_collation("absent", dir_.path().c_str()), -1);
    EXPECT_EQ(trace.text(), "C0: Unable to open collating sequence '" + path("absent.iso88591") +
                                "': No such file or directory (errno 2)\n");
    // SetUp unloaded any sequence, and a failed load must not leave a name behind.
    EXPECT_EQ(nls_collation_name(), nullptr);
}

// Damaged files never crash the loader; whatever loads compares consistently.
TEST_F(CollateTest, FuzzDamagedFiles) {
    // The fixed seed makes each run damage the same bytes, so a failing round can be repeated.
    std::mt19937 rng(20240611);
    Entries base = case_folding();
    // An empty entry and one with two weights take the fuzzing through the skipping and
    // multi-weight paths as well.
    base['-'] = "";
    base['y'] = "\x59\x07";
    const std::string good = file_of(base);
    auto random_string = [&rng] {
        // Strings have 0 to 5 characters, drawn from letters in both cases, the weightless hyphen,
        // the two-weight y and bytes outside the letters.
        std::string s(rng() % 6, '\0');
        for (char& c : s)
            c = "aAbB-yxZ\xE0\x01"[rng() % 10];
        return s;
    };
    int loaded = 0;
    for (int round = 0; round < 400; ++round) {
        std::string bytes = good;
        // The loop also runs for n = 0, so one to four bytes are overwritten, possibly the same
        // one twice.
        for (int n = static_cast<int>(rng() % 4); n >= 0; --n)
            bytes[rng() % bytes.size()] = static_cast<char>(rng());
        // About one round in four also changes the length, from an empty file up to 15 bytes
        // longer than the good one.
        if (rng() % 4 == 0)
            bytes.resize(rng() % (good.size() + 16), '\x03');
        // A refusal is a valid outcome for a damaged file; only sequences that load are tried out.
        if (load("fuzz", bytes) != 0)
            continue;
        ++loaded;
        for (int k = 0; k < 20; ++k) {
            std::string a = random_string(), b = random_string();
            // Swapping the sides must exactly reverse the result, otherwise sorting by this
            // sequence would have no defined order.
            ASSERT_EQ(cmp(a, b), -cmp(b, a)) << round;
            ASSERT_EQ(cmp(a, a), 0);
        }
    }
    EXPECT_GT(loaded, 0); // some damage (in weights or the name) still loads
}

} // namespace
