// zvdbsrv keeps the contract it announces, seen from a bare socket: key reads of array keys
// (every element by itself, in both byte orders), replies within the announced maximum (open,
// get, block read), whole full-text words, scan batches that fit no entry, lock values that
// cannot be empty, and its memory bounds (input held for half-sent frames, record slots of a
// database, audit records of a connection).
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "srv_bytes.h"
#include "srv_raw_client.h"
#include "support/temp_dir.h"
#include "support/zvdbsrv_process.h"

namespace {

const char* kSchema = R"(user * write
item K   X4
item N   I2
item B   B4
item TXT X16
item BIG X3000
item AK  2I2
item XK  2X4
set M manual
  items K N B TXT
  key K
  fulltext on TXT
set IA manual
  items AK N
  key AK
set XA manual
  items XK N
  key XK
set L manual
  items K BIG
  key K
)";

constexpr uint16_t kM = 1, kIA = 2, kXA = 3, kL = 4;
constexpr uint32_t kMLen = 28, kIALen = 12, kLLen = 3004;

class SrvContract : public ::testing::Test {
  protected:
    void SetUp() override {
        std::filesystem::create_directory(root_.file("DB"));
        root_.write("DB/schema", kSchema);
        root_.write("DB/M.data", "AAA|1|0a0b0c0d|apple pie\nBBB|2||banana\n");
        root_.write("DB/IA.data", "1,2|10\n2,1|20\n");
        root_.write("DB/XA.data", "AB,CD|1\nCD,AB|2\n");
        root_.write("DB/L.data", "L1|x\n");
    }
    bool start(std::vector<std::string> settings = {}) {
        settings.insert(settings.begin(), {"--root", root_.path(), "--byte-order", big_ ? "4321" : "1234"});
        return srv_.start(ZVDBSRV_PATH, settings);
    }
    WireBytes w() const {
        WireBytes x;
        x.big = big_;
        return x;
    }
    WireBytes header(uint16_t id, uint16_t cls, uint16_t code) const {
        WireBytes x = w();
        x.u16(id).u16(cls).u16(code);
        return x;
    }
    // Handshake and open DB in mode 1 on c: the reply frame.
    Bytes open(RawClient& c) {
        if (!c.handshake())
            return {};
        return ask(c, header(1, 3, 1).str("DB").str("").u8(1));
    }
    Bytes ask(RawClient& c, const WireBytes& request) {
        if (!c.send(request.frame()))
            return {};
        return c.read_frame();
    }
    int32_t value(const Bytes& f, int i) const { return sb_value(f, i, big_); }
    int32_t word(const Bytes& f, size_t at) const { return word_at(f, at, big_); }
    WireBytes get(uint16_t id, uint16_t set, uint8_t mode, uint32_t reclen) const {
        WireBytes x = header(id, 3, 8);
        x.u16(1).u16(set).u8(mode).str("@").u32(reclen);
        return x;
    }
    WireBytes put_at(uint16_t id, uint16_t set, uint32_t recno, const std::string& rec) const {
        WireBytes x = header(id, 3, 6);
        x.u16(1)
            .u16(set)
            .u8(3)
            .str("@")
            .align()
            .u32(static_cast<uint32_t>(rec.size()) + 4)
            .u32(recno)
            .text(rec);
        return x;
    }
    WireBytes put_any(uint16_t id, uint16_t set, const std::string& rec) const {
        WireBytes x = header(id, 3, 6);
        x.u16(1).u16(set).u8(1).str("@").align().u32(static_cast<uint32_t>(rec.size())).text(rec);
        return x;
    }
    // A record of IA or XA: two key elements and N, as the wire carries them.
    std::string array_record(const WireBytes& key, int32_t n) const {
        WireBytes r = key;
        r.u32(static_cast<uint32_t>(n));
        return std::string(r.b.begin(), r.b.end());
    }

    bool big_ = true;
    vrex_test::TempDir root_{"srvcontract"};
    vrex_test::ZvdbsrvProcess srv_;
};

class SrvArrayKeys : public SrvContract, public ::testing::WithParamInterface<bool> {
  protected:
    void SetUp() override {
        big_ = GetParam();
        SrvContract::SetUp();
    }
};

} // namespace

TEST_P(SrvArrayKeys, KeyReadTakesEveryElementByItself) {
    ASSERT_TRUE(start());
    RawClient c(srv_.port());
    ASSERT_EQ(value(open(c), 0), 0);
    struct Case {
        const char* what;
        uint16_t set;
        std::vector<std::string> elements; // each element's bytes as the wire carries them
        int32_t cond;
        uint32_t recno;
    };
    auto num = [&](uint32_t v) {
        const WireBytes e = w().u32(v);
        return std::string(e.b.begin(), e.b.end());
    };
    const Case cases[] = {
        {"I2 key (1,2)", kIA, {num(1), num(2)}, 0, 1},
        {"I2 key (2,1) is another record", kIA, {num(2), num(1)}, 0, 2},
        {"I2 key (3,1) is missing", kIA, {num(3), num(1)}, 17, 0},
        {"one element of two", kIA, {num(1)}, 17, 0},
        {"X4 key (AB,CD)", kXA, {"AB  ", "CD  "}, 0, 1},
        {"X4 key (CD,AB)", kXA, {"CD  ", "AB  "}, 0, 2},
        {"X4 elements of the wrong length", kXA, {"AB ", "CD "}, 17, 0},
    };
    uint16_t id = 2;
    for (const Case& k : cases) {
        WireBytes req = get(id++, k.set, 7, kIALen);
        for (const std::string& e : k.elements)
            req.align().u32(static_cast<uint32_t>(e.size())).text(e);
        const Bytes r = ask(c, req);
        ASSERT_GE(r.size(), 8u) << k.what;
        ASSERT_EQ(r[6] | r[7], 0) << k.what << ": the request must not be refused";
        EXPECT_EQ(value(r, 0), k.cond) << k.what;
        if (k.cond == 0) {
            EXPECT_EQ(value(r, 3), static_cast<int32_t>(k.recno)) << k.what;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(ByteOrders, SrvArrayKeys, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Big" : "Little"; });

TEST_F(SrvContract, OpenWhoseRootPassesTheMaximumAnswersACondition) {
    constexpr uint32_t kMax = 256; // below the root of DB
    ASSERT_TRUE(start({"--max-size", std::to_string(kMax)}));
    RawClient c(srv_.port());
    const Bytes r = open(c);
    ASSERT_GE(r.size(), 8u);
    EXPECT_LE(r.size() - 4, kMax);
    EXPECT_EQ(r[6] | r[7], 0);
    EXPECT_EQ(value(r, 0), -1);
    // Nothing was opened, and the connection goes on.
    EXPECT_EQ(value(ask(c, get(2, kM, 2, kMLen)), 0), -11);
}

TEST_F(SrvContract, RepliesStayWithinTheAnnouncedMaximum) {
    constexpr uint32_t kMax = 2048; // the root fits; a record of L and a block of 100 records do not
    std::string many;
    for (int i = 0; i < 100; ++i)
        many += "K" + std::to_string(100 + i) + "|" + std::to_string(i) + "||\n";
    root_.write("DB/M.data", many);
    ASSERT_TRUE(start({"--max-size", std::to_string(kMax), "--capabilities", "0x210"}));
    RawClient c(srv_.port());
    ASSERT_EQ(value(open(c), 0), 0);
    // A get whose record does not fit: condition 50 with the reply length it would need.
    Bytes r = ask(c, get(2, kL, 4, kLLen).u32(1));
    ASSERT_GE(r.size(), 8u);
    EXPECT_LE(r.size() - 4, kMax);
    EXPECT_EQ(value(r, 0), 50);
    EXPECT_EQ(value(r, 1), static_cast<int32_t>(48 + kLLen));
    // A record that fits is read as always.
    r = ask(c, get(3, kM, 4, kMLen).u32(1));
    EXPECT_EQ(value(r, 0), 0);
    EXPECT_EQ(r.size(), 4 + 48 + kMLen);
    // A block read of 100 records takes as many as fit: 32-byte entries after 48 bytes.
    r = ask(c, header(4, 3, 21).u16(1).u16(kM).u8(2).str("@").u32(100).u32(1).u32(32000));
    ASSERT_GE(r.size(), 8u);
    EXPECT_LE(r.size() - 4, kMax);
    ASSERT_EQ(value(r, 0), 0);
    EXPECT_EQ(value(r, 1), static_cast<int32_t>(4 + kMLen));
    EXPECT_EQ(value(r, 2), static_cast<int32_t>((kMax - 48) / (4 + kMLen)));
    EXPECT_EQ(r.size(), 4 + 48 + static_cast<size_t>(value(r, 2)) * (4 + kMLen));
    EXPECT_EQ(value(r, 3), 1 + value(r, 2)); // the last record of the block
}

TEST_F(SrvContract, FullTextWordGoesOutWholeWhateverTheBufferSize) {
    ASSERT_TRUE(start({"--capabilities", "0x4010"}));
    RawClient c(srv_.port());
    ASSERT_EQ(value(open(c), 0), 0);
    ASSERT_EQ(value(ask(c, get(2, kM, 2, kMLen)), 0), 0); // the word list is M's
    uint16_t id = 3;
    for (const auto& [size, expect] :
         {std::pair<uint32_t, const char*>{0, "APPLE"}, {2, "BANANA"}, {32, "PIE"}}) {
        const Bytes r = ask(c, header(id++, 3, 29).u16(1).u8(1).u32(size));
        ASSERT_EQ(value(r, 0), 0) << size;
        const std::string word = expect;
        ASSERT_EQ(value(r, 1), static_cast<int32_t>(word.size())) << size;
        ASSERT_EQ(r.size(), 4 + 46 + word.size()) << size;
        EXPECT_EQ(std::string(r.begin() + 50, r.end()), word) << size;
    }
}

TEST_F(SrvContract, ScanBatchThatFitsNoEntryIsAConditionNotTheEnd) {
    ASSERT_TRUE(start());
    RawClient c(srv_.port());
    ASSERT_EQ(value(open(c), 0), 0);
    // 5/1 on M selecting K: entries of 4 + 4 bytes.
    Bytes r = ask(c, header(2, 5, 1).u16(1).u16(0).u16(kM).u16(4).u16(0).u16(1).u8(1));
    ASSERT_EQ(r.size(), 16u);
    ASSERT_EQ(word(r, 8), 0);
    const uint32_t handle = static_cast<uint32_t>(word(r, 12));
    const uint32_t too_small = 12 + 7, enough = 12 + 8;
    struct Case {
        const char* what;
        WireBytes request;
        int32_t status;
        int32_t count; // entries when the status is 0
    };
    const Case cases[] = {
        {"5/3 with room for no entry", header(3, 5, 3).u32(handle).u32(too_small).u32(0), 50, 0},
        {"5/3 with room for one", header(4, 5, 3).u32(handle).u32(enough).u32(0), 0, 1},
        {"5/4 with room for no entry", header(5, 5, 4).u16(1).u32(handle).u32(too_small).u32(1).u32(2), 50,
         0},
        {"5/4 with room for one", header(6, 5, 4).u16(1).u32(handle).u32(enough).u32(1).u32(2), 0, 1},
    };
    for (const Case& k : cases) {
        r = ask(c, k.request);
        ASSERT_GE(r.size(), 12u) << k.what;
        ASSERT_EQ(r[6] | r[7], 0) << k.what;
        EXPECT_EQ(word(r, 8), k.status) << k.what;
        if (k.status == 0) {
            ASSERT_GE(r.size(), 28u) << k.what;
            EXPECT_EQ(word(r, 20), k.count) << k.what;
        }
    }
}

TEST_F(SrvContract, LockOnAByteItemWithAnEmptyValueIsRefused) {
    ASSERT_TRUE(start());
    RawClient a(srv_.port()), b(srv_.port());
    ASSERT_EQ(value(open(a), 0), 0);
    ASSERT_EQ(value(open(b), 0), 0);
    // Mode 6 with one descriptor: set M, item B, "= ", and the value (maybe none).
    auto lock = [&](uint16_t id, const std::string& value) {
        WireBytes d = w();
        d.u32(38 + static_cast<uint32_t>(value.size())).u32(kM).text(std::string(12, ' '));
        d.u32(3).text(std::string(12, ' ')).text("= ").text(value);
        d.b.resize((d.b.size() + 3) & ~size_t{3}, 0);
        const uint32_t total = static_cast<uint32_t>(d.b.size());
        return header(id, 3, 4).u16(1).u8(6).align().u32(total + 4).u32(total).text(
            std::string(d.b.begin(), d.b.end()));
    };
    EXPECT_EQ(value(ask(a, lock(2, "")), 0), -122);
    // Nothing was locked: the other connection locks a value and writes beside it.
    EXPECT_EQ(value(ask(b, lock(2, "\x0a\x0b\x0c\x0d")), 0), 0);
    EXPECT_EQ(value(ask(a, lock(3, "\x01\x02\x03\x04")), 0), 0);
    WireBytes rec = w();
    rec.text("CCC ").u32(3).text("\x05\x06\x07\x08").text(std::string(16, ' '));
    EXPECT_EQ(value(ask(b, put_any(3, kM, std::string(rec.b.begin(), rec.b.end()))), 0), 0);
}

TEST_F(SrvContract, InputHeldForHalfSentFramesIsBounded) {
    ASSERT_TRUE(start({"--max-buffered", "100000", "--capabilities", "0x110"}));
    const std::string data(70000, 'a');
    const Bytes audit = header(1, 3, 20).u8(0).u32(static_cast<uint32_t>(data.size())).text(data).frame();
    const Bytes first(audit.begin(), audit.begin() + 60000), rest(audit.begin() + 60000, audit.end());
    RawClient a(srv_.port()), barrier(srv_.port()), b(srv_.port());
    ASSERT_TRUE(a.handshake());
    ASSERT_TRUE(a.send(first));
    ASSERT_TRUE(barrier.handshake()); // a's bytes were read before this was answered
    ASSERT_TRUE(b.handshake());
    ASSERT_TRUE(b.send(first));
    EXPECT_TRUE(b.closed_by_peer());
    EXPECT_NE(srv_.log().find("would pass the limit of 100000"), std::string::npos) << srv_.log();
    // The connection that stayed within the bound finishes its frame and is answered.
    ASSERT_TRUE(a.send(rest));
    EXPECT_EQ(value(a.read_frame(), 0), 0);
}

TEST_F(SrvContract, RecordSlotsOfADatabaseAreBounded) {
    ASSERT_TRUE(start({"--max-slots", "100"}));
    RawClient c(srv_.port());
    ASSERT_EQ(value(open(c), 0), 0);
    const std::string m = "NEW " + std::string(kMLen - 4, '\0');
    auto ia = [&](uint32_t k) { return array_record(w().u32(k).u32(k), 0); };
    // The data files hold 7 slots; every put below names how many the database holds after it.
    struct Case {
        const char* what;
        WireBytes request;
        int32_t cond;
    };
    const Case cases[] = {
        {"M at 81: 86 slots", put_at(2, kM, 81, m), 0},
        {"IA at 15: 99 slots", put_at(3, kIA, 15, ia(15)), 0},
        {"IA at 17 would make 101", put_at(4, kIA, 17, ia(17)), 16},
        {"IA at 16: 100 slots", put_at(5, kIA, 16, ia(16)), 0},
        {"XA needs a new slot", put_any(6, kXA, array_record(w().text("ZZ  ZZ  "), 0)), 16},
        {"IA reuses a free slot", put_any(7, kIA, ia(3)), 0},
    };
    for (const Case& k : cases)
        EXPECT_EQ(value(ask(c, k.request), 0), k.cond) << k.what;
}

TEST_F(SrvContract, AuditRecordsPastTheirBoundGetAConditionAndTheConnectionStays) {
    ASSERT_TRUE(start({"--capabilities", "0x110"}));
    RawClient c(srv_.port());
    ASSERT_TRUE(c.handshake());
    const std::string big((1u << 20) + 1, 'a');
    EXPECT_EQ(value(ask(c, header(1, 3, 20).u8(0).u32(static_cast<uint32_t>(big.size())).text(big)), 0), -21);
    EXPECT_EQ(value(ask(c, header(2, 3, 20).u8(0).u32(3).text("abc")), 0), 0);
    const std::string most(1u << 20, 'b');
    EXPECT_EQ(value(ask(c, header(3, 3, 20).u8(2).u32(static_cast<uint32_t>(most.size())).text(most)), 0),
              -21);
}
