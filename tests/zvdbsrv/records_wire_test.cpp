// zvdbsrv database requests from a bare socket: exact reply bytes of open and get in both byte
// orders, the resync forms 3/22 to 3/24 after another connection's writes, the server's own
// enforcement of open modes and set access, and a bounded fuzz loop of damaged record requests.
#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <string>

#include "srv_bytes.h"
#include "srv_raw_client.h"
#include "support/temp_dir.h"
#include "support/zvdbsrv_process.h"

namespace {

// Requests name sets by their place here, counted from 1: M is 1, RO 2, HIDDEN 3 and DT 4, so a
// new set belongs at the end. Record lengths follow from the items: 6 bytes for M (X4 plus a
// 16-bit N), 8 for DT, 4 for the others. The path makes M the master of DT.
const char* kSchema = R"(user * write
item K X4
item N I1
item D X4
set M manual
  items K N
  key K
set RO manual
  items K
  key K
  access * read
set HIDDEN manual
  items K
  key K
  access * none
set DT detail
  items K D
  path K to M
)";

using W = WireBytes;

// The parameter is true for big-endian. It picks both the server's --byte-order and the order in
// which w() builds bytes, so one test body covers both. Each test has its own directory and
// server.
class RecordsWire : public ::testing::TestWithParam<bool> {
  protected:
    void SetUp() override {
        std::filesystem::create_directory(root_.file("DB"));
        root_.write("DB/schema", kSchema);
        // One line is one record, numbered from 1. The "-" leaves record 3 of M empty, which a
        // directed get reports as condition 17, while record 4 lies past the end and gives 13.
        root_.write("DB/M.data", "AAA|1\nBOB|5\n-\n");
        root_.write("DB/RO.data", "R1\n");
        root_.write("DB/HIDDEN.data", "H1\n");
        root_.write("DB/DT.data", "AAA|d1\nAAA|d2\nBOB|d3\n");
    }
    // The common options go in front, so settings passed by a test follow them on the command
    // line.
    bool start(std::vector<std::string> settings = {}) {
        settings.insert(settings.begin(), {"--root", root_.path(), "--byte-order", big() ? "4321" : "1234"});
        return srv_.start(ZVDBSRV_PATH, settings);
    }
    bool big() const { return GetParam(); }
    W w() const {
        W x;
        x.big = big();
        return x;
    }
    W header(uint16_t id, uint16_t code) const {
        W x = w();
        x.u16(id).u16(3).u16(code);
        return x;
    }

    // Handshake and open DB in mode on c: the reply frame.
    Bytes open(RawClient& c, uint8_t mode, uint16_t id = 1) {
        // The handshake is part of opening, so call this once per fresh connection. An empty
        // result means that a step failed or no frame came.
        if (!c.handshake())
            return {};
        if (!c.send(header(id, 1).str("DB").str("").u8(mode).frame()))
            return {};
        return c.read_frame();
    }
    Bytes ask(RawClient& c, const W& request) {
        if (!c.send(request.frame()))
            return {};
        return c.read_frame();
    }
    // Condition [0] of a reply frame that starts with a status block.
    int32_t cond(const Bytes& f) const {
        // The shortest usable frame has 14 bytes: length prefix 4, request id and status 4, status
        // mask 2, first value 4. 12345 matches no condition expected in these tests, so a missing
        // or cut reply fails the comparison.
        if (f.size() < 4 + 4 + 2 + 4)
            return 12345;
        const size_t at = 10;
        uint32_t v = 0;
        for (int i = 0; i < 4; ++i)
            v |= uint32_t{f[at + static_cast<size_t>(i)]} << (big() ? 24 - 8 * i : 8 * i);
        // The cast brings back negative conditions: big-endian bytes ff ff ff f2 become -14.
        return static_cast<int32_t>(v);
    }
    // All ten status values are on the wire even when the mask flags only some, so value i sits at
    // 10 + 4 * i; the record number [3] is at byte 22. The length is not checked here, so assert
    // on cond() first.
    int32_t value(const Bytes& f, int i) const {
        const size_t at = 10 + 4 * static_cast<size_t>(i);
        uint32_t v = 0;
        for (int k = 0; k < 4; ++k)
            v |= uint32_t{f[at + static_cast<size_t>(k)]} << (big() ? 24 - 8 * k : 8 * k);
        return static_cast<int32_t>(v);
    }
    // Only a directed read, mode 4, carries a record number, and it comes after the record length.
    // Serial reads (mode 2) leave it out, so their callers pass 0.
    W get(uint16_t id, uint16_t set, uint8_t mode, uint32_t recno, uint32_t reclen) const {
        W x = header(id, 8);
        x.u16(1).u16(set).u8(mode).str("@").u32(reclen);
        if (mode == 4)
            x.u32(recno);
        return x;
    }

    // Declared before srv_ and so destroyed after it: the server object goes away before the
    // directory it serves.
    vrex_test::TempDir root_{"recwire"};
    vrex_test::ZvdbsrvProcess srv_;
};

} // namespace

TEST_P(RecordsWire, OpenAndGetReplyBytes) {
    ASSERT_TRUE(start());
    RawClient c(srv_.port());
    Bytes reply = open(c, 1);
    W head = w();
    // Mask 0x0201 has bits 0 and 9 set, for the condition and the dbid 1 in [9]. Two pad bytes
    // bring the body from 46 to 48 bytes.
    head.u16(1).u16(0).sb(0x0201, {0, 0, 0, 0, 0, 0, 0, 0, 0, 1}).u8(0).u8(0);
    // Only the part before the root is compared; the extra 4 bytes are the root's length field,
    // which must at least be there.
    ASSERT_GE(reply.size(), 4 + head.b.size() + 4);
    EXPECT_EQ(Bytes(reply.begin() + 4, reply.begin() + 4 + static_cast<long>(head.b.size())), head.b);
    // Directed get of record 2 of M: record length 6, chain count 1, the record after the pad.
    W want = w();
    // Mask 0x002B is bits 0, 1, 3 and 5, matching the values set: length 6 in [1], record 2 in
    // [3], chain count 1 in [5].
    want.u16(2).u16(0).sb(0x002B, {0, 6, 0, 2, 0, 1}).u8(0).u8(0).text("BOB ").u16(5);
    EXPECT_EQ(ask(c, get(2, 1, 4, 2, 6)), want.frame());
    // A detail read carries its chain links in [7] and [9] instead.
    W want_dt = w();
    // Details 1 and 2 of DT share the key AAA, so record 2 points back to 1 in [7] and has no
    // successor, 0 in [9].
    want_dt.u16(3).u16(0).sb(0x028B, {0, 8, 0, 2, 0, 0, 0, 1, 0, 0}).u8(0).u8(0).text("AAA d2  ");
    EXPECT_EQ(ask(c, get(3, 4, 4, 2, 8)), want_dt.frame());
    // A failed read carries only [0].
    W miss = w();
    miss.u16(4).u16(0).sb(0x0001, {17});
    EXPECT_EQ(ask(c, get(4, 1, 4, 3, 6)), miss.frame());
    W beyond = w();
    beyond.u16(5).u16(0).sb(0x0001, {13});
    EXPECT_EQ(ask(c, get(5, 1, 4, 4, 6)), beyond.frame());
}

TEST_P(RecordsWire, OpenWithRedirectCapabilityCarriesTheRedirectFirst) {
    ASSERT_TRUE(start({"--capabilities", "0x90"}));
    RawClient c(srv_.port());
    Bytes reply = open(c, 9);
    W head = w();
    // The empty redirect string takes three bytes and shifts the status block, so three pad bytes
    // are needed here instead of two to reach a multiple of 4.
    head.u16(1).u16(0).str("").sb(0x0201, {0, 0, 0, 0, 0, 0, 0, 0, 0, 1}).u8(0).u8(0).u8(0);
    ASSERT_GE(reply.size(), 4 + head.b.size());
    EXPECT_EQ(Bytes(reply.begin() + 4, reply.begin() + 4 + static_cast<long>(head.b.size())), head.b);
}

TEST_P(RecordsWire, ResyncFormsAfterAnotherConnectionsWrites) {
    ASSERT_TRUE(start());
    RawClient a(srv_.port()), b(srv_.port());
    ASSERT_FALSE(open(a, 1).empty());
    ASSERT_FALSE(open(b, 1).empty());
    Bytes r = ask(a, get(2, 4, 2, 0, 8)); // serial: record 1
    ASSERT_EQ(cond(r), 0);
    ASSERT_EQ(value(r, 3), 1);
    // The other connection deletes record 2.
    ASSERT_EQ(cond(ask(b, get(2, 4, 4, 2, 8))), 0);
    // Delete mode 1 works on the current record, so the directed get just before it is what
    // selects record 2.
    ASSERT_EQ(cond(ask(b, header(3, 10).u16(1).u16(4).u8(1))), 0);
    // 3/22: the client stands at 2 (its cache had served it); the server moves there, then on.
    W resync_get = header(3, 22);
    // The client's position, 2, travels in the request ahead of the record length. That record is
    // already deleted, yet the serial read must go on from there to 3.
    resync_get.u16(1).u16(4).u8(2).str("@").u32(2).u32(8);
    r = ask(a, resync_get);
    ASSERT_EQ(cond(r), 0);
    EXPECT_EQ(value(r, 3), 3);
    // 3/23 updates the client's record 1, whatever the server's position was.
    W upd = header(4, 23);
    // align() pads the body before the record length. The server stands at 3 after the previous
    // read, so only the record number 1 in the request can direct the update.
    upd.u16(1).u16(4).u8(1).str("@").u32(1).align().u32(8).text("AAA x1  ");
    ASSERT_EQ(cond(ask(a, upd)), 0);
    r = ask(b, get(4, 4, 4, 1, 8));
    ASSERT_EQ(cond(r), 0);
    // The record ends the reply, and D is its last 4 bytes.
    EXPECT_EQ(std::string(r.end() - 4, r.end()), "x1  ");
    // 3/24 deletes the client's record 1.
    W del = header(5, 24);
    del.u16(1).u16(4).u8(1).u32(1);
    ASSERT_EQ(cond(ask(a, del)), 0);
    EXPECT_EQ(cond(ask(b, get(5, 4, 4, 1, 8))), 17);
}

TEST_P(RecordsWire, ServerEnforcesOpenModesAndAccess) {
    ASSERT_TRUE(start());
    RawClient ro(srv_.port()), info(srv_.port()), rw(srv_.port());
    ASSERT_FALSE(open(ro, 9).empty());
    ASSERT_FALSE(open(info, 13).empty());
    ASSERT_FALSE(open(rw, 1).empty());
    // The length field is taken from rec, so a record of the wrong size also announces the wrong
    // size; the "AB" case below relies on this.
    auto put = [&](uint16_t set, const std::string& rec) {
        W x = header(7, 6);
        x.u16(1).u16(set).u8(1).str("@").align().u32(static_cast<uint32_t>(rec.size())).text(rec);
        return x;
    };
    struct Case {
        const char* what;
        RawClient* c;
        W req;
        int32_t cond;
    };
    // These refusals are ordinary conditions and must leave the connection open, since rw serves
    // many rows in turn. The last row uses 3/24 to name record 1 of M without reading it first;
    // AAA still has details in DT, hence 44.
    const Case cases[] = {
        {"put in a read-only open", &ro, put(1, std::string("NEW ") + std::string(2, '\0')), -14},
        {"get in an information-only open", &info, get(7, 1, 2, 0, 6), -31},
        {"put to a read-only set", &rw, put(2, "R2  "), -23},
        {"get of a hidden set", &rw, get(7, 3, 2, 0, 4), -21},
        {"set number beyond the sets", &rw, get(7, 9, 2, 0, 4), -21},
        {"unknown dbid", &rw, W(header(7, 10)).u16(5).u16(1).u8(1), -11},
        {"delete mode 2", &rw, W(header(7, 10)).u16(1).u16(1).u8(2), -31},
        {"key read of a detail", &rw,
         W(header(7, 8)).u16(1).u16(4).u8(7).str("@").u32(8).align().u32(4).text("AAA "), -31},
        {"list other than @", &rw, W(header(7, 8)).u16(1).u16(1).u8(2).str("K;").u32(6), -52},
        {"delete of a master with details", &rw, W(header(7, 24)).u16(1).u16(1).u8(1).u32(1), 44},
    };
    for (const Case& k : cases)
        EXPECT_EQ(cond(ask(*k.c, k.req)), k.cond) << k.what;
    // A record length that is not the set's is malformed: status >= 2 and the connection closes.
    Bytes bad = ask(rw, put(1, "AB"));
    ASSERT_GE(bad.size(), 8u);
    // The reply status follows the prefix and the request id, at bytes 6 and 7. This check comes
    // last because the server closes rw afterwards.
    EXPECT_GE(big() ? (bad[6] << 8 | bad[7]) : (bad[7] << 8 | bad[6]), 2);
    EXPECT_TRUE(rw.closed_by_peer());
}

TEST_P(RecordsWire, DamagedRecordRequestsNeverStopTheServer) {
    ASSERT_TRUE(start());
    // Well-formed requests as starting points, so that a small change gets past the header and
    // reaches the parsing of the fields.
    const W valid[] = {
        get(2, 1, 4, 1, 6),
        W(header(2, 22)).u16(1).u16(4).u8(5).str("@").u32(2).u32(8),
        W(header(2, 6)).u16(1).u16(1).u8(3).str("@").align().u32(10).u32(7).text("ZZZ ").u16(1),
        W(header(2, 9)).u16(1).u16(1).u8(1).str("@").align().u32(6).text("AAA ").u16(9),
        W(header(2, 8)).u16(1).u16(1).u8(7).str("@").u32(6).align().u32(4).text("BOB "),
        W(header(2, 29)).u16(1).u8(1).u32(32),
        W(header(2, 3)).u16(1).u16(1).u16(202),
    };
    // The fixed seed makes a failing round repeatable.
    std::mt19937 rng(808);
    for (int round = 0; round < 150; ++round) {
        RawClient c(srv_.port());
        // A damaged request may cost its connection, so each round opens a new one. That open also
        // shows that the server survived the round before.
        ASSERT_FALSE(open(c, 1).empty()) << round << srv_.log();
        W req = valid[rng() % std::size(valid)];
        switch (rng() % 3) {
        case 0:
            // The new size runs from 6, the bare header, up to the full size, so now and then
            // nothing is cut.
            req.b.resize(6 + rng() % (req.b.size() - 5));
            break; // cut short
        case 1:
            // The XOR value is 1 to 255, never 0, so the byte really changes. The index starts at
            // 6 and leaves class and code alone.
            req.b[6 + rng() % (req.b.size() - 6)] ^= static_cast<uint8_t>(1 + rng() % 255);
            break;
        default:
            for (int i = 0; i < 8; ++i)
                req.b.push_back(static_cast<uint8_t>(rng()));
            break; // trailing bytes
        }
        c.send(req.frame());
        // The result is ignored on purpose: a reply, a refusal and a closed connection are all
        // acceptable here.
        c.read_frame(2000);
    }
    RawClient after(srv_.port());
    ASSERT_FALSE(open(after, 1).empty());
    // Being alive is not enough: record 1 of M must still be readable.
    EXPECT_EQ(cond(ask(after, get(2, 1, 4, 1, 6))), 0);
}

INSTANTIATE_TEST_SUITE_P(ByteOrders, RecordsWire, ::testing::Values(false, true), [](const auto& info) {
    return info.param ? std::string("Big") : std::string("Little");
});
