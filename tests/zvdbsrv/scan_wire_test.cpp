// zvdbsrv scan requests from a bare socket: the exact reply bytes of a new context and of a
// sequential block, the key envelope check, scans refused without the scan capability, and a
// bounded fuzz loop of damaged scan requests while a well-behaved connection keeps scanning.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <filesystem>

#include "srv_raw_client.h"
#include "support/mutator.h"
#include "support/temp_dir.h"
#include "support/zvdbsrv_process.h"

namespace {

// Drives a running zvdbsrv with hand-built scan requests (class 5) and checks raw reply bytes.
// Numbers in a body go low byte first, as le32 appends them; frame then puts the length prefix in
// front. The usual order is to start the server, open LIB for a dbid, ask 5/1 for a context and
// take its handle from offset 12 of the reply; later scans name that handle. Reply offsets count
// the 4-byte prefix: id at 4, status at 6, scan status at 8.
void le32(Bytes& b, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

class ScanWire : public ::testing::Test {
  protected:
    void SetUp() override {
        std::filesystem::copy(std::string(VREX_SOURCE_DIR) + "/tests/fixtures/scan/LIB", root_.file("LIB"));
    }
    bool start(std::vector<std::string> settings = {}) {
        settings.insert(settings.begin(), {"--root", root_.path()});
        return srv_.start(ZVDBSRV_PATH, settings);
    }
    // Handshake and open LIB in mode 1 on c: the server dbid, or -1.
    int open(RawClient& c) {
        if (!c.handshake())
            return -1;
        Bytes open_req = {0x00, 0x01, 0x03, 0x00, 0x01, 0x00, 0x04, 0x00,
                          'L',  'I',  'B',  0x00, 0x01, 0x00, 0x00, 0x01};
        if (!c.send(frame(open_req)))
            return -1;
        Bytes reply = c.read_frame();
        // Status values start at offset 10, so value 9 is at 10 + 4 * 9 = 46 and ends at 50, the
        // least size that can be read below.
        if (reply.size() < 50 || reply[6] != 0 || reply[7] != 0)
            return -1;
        return static_cast<int>(le32_at(reply, 4 + 42)); // status block [9]
    }
    // 5/1 on BOOKS selecting CODE (rec_size 6).
    static Bytes new_context(uint16_t id, int dbid) {
        // Only the low byte of dbid is sent, so it has to stay below 256.
        return frame({static_cast<uint8_t>(id), static_cast<uint8_t>(id >> 8), 0x05, 0x00, 0x01, 0x00,
                      static_cast<uint8_t>(dbid), 0x00, 0x00, 0x00, 0x02, 0x00, 0x06, 0x00, 0x00, 0x00, 0x01,
                      0x00, 0x01});
    }
    static Bytes seq(uint16_t id, uint32_t handle, uint32_t size, uint32_t start) {
        Bytes b = {static_cast<uint8_t>(id), static_cast<uint8_t>(id >> 8), 0x05, 0x00, 0x03, 0x00};
        le32(b, handle);
        le32(b, size);
        le32(b, start);
        return frame(b);
    }

    vrex_test::TempDir root_{"scanwire"};
    vrex_test::ZvdbsrvProcess srv_;
};

TEST_F(ScanWire, NewContextAndSequentialBlockBytes) {
    ASSERT_TRUE(start());
    RawClient c(srv_.port());
    const int dbid = open(c);
    ASSERT_GT(dbid, 0);
    ASSERT_TRUE(c.send(new_context(2, dbid)));
    Bytes reply = c.read_frame();
    ASSERT_EQ(reply.size(), 16u);
    EXPECT_EQ(Bytes(reply.begin(), reply.begin() + 12), (Bytes{0, 0, 0, 12, 0x02, 0x00, 0, 0, 0, 0, 0, 0}));
    const uint32_t handle = le32_at(reply, 12);
    // The size covers three reply words (next, count, entry bytes) and the entries: 12 + 2 * 10 =
    // 32 has room for two, each a 4-byte record number and the 6 bytes of CODE. With the 12 bytes
    // up to the pad, that makes the frame length 44 (0x2c).
    ASSERT_TRUE(c.send(seq(3, handle, 12 + 2 * 10, 0)));
    Bytes expect = {
        0,    0, 0, 0x2c, 0x03, 0x00, 0x00, 0x00, 0,    0,   0,    0, 0, 0, 0,   0, // header, status, pad
        0x03, 0, 0, 0,    0x02, 0,    0,    0,    0x14, 0,   0,    0, // next 3, 2 entries, 20 bytes
        0x01, 0, 0, 0,    'B',  '0',  '0',  '1',  ' ',  ' ', 0x02, 0, 0, 0, 'B', '0', '0', '2', ' ', ' '};
    EXPECT_EQ(c.read_frame(), expect);
    // A record size that does not match the selection is the scan status -21, with a message.
    Bytes wrong = new_context(4, dbid);
    // The record size is at offset 12 of the body, and the 4 skips the frame prefix.
    wrong[4 + 12] = 0x07;
    ASSERT_TRUE(c.send(wrong));
    reply = c.read_frame();
    ASSERT_GE(reply.size(), 19u);
    EXPECT_EQ(le32_at(reply, 8), static_cast<uint32_t>(-21));
    EXPECT_EQ(le32_at(reply, 12), 0u);
}

TEST_F(ScanWire, KeyEnvelopeMustBeKeyLengthPlusFour) {
    ASSERT_TRUE(start());
    // The envelope counts the 4-byte length word and the key, 4 + 2 = 6; 8 is that sum rounded up
    // to a multiple of four. Each value gets its own connection because a refusal ends it.
    for (uint32_t envelope : {8u, 6u}) { // n = 2: only 6 is right
        SCOPED_TRACE(envelope);
        RawClient c(srv_.port());
        const int dbid = open(c);
        ASSERT_GT(dbid, 0);
        ASSERT_TRUE(c.send(new_context(2, dbid)));
        const uint32_t handle = le32_at(c.read_frame(), 12);
        Bytes b = {0x03, 0x00, 0x05, 0x00, 0x06, 0x00};
        le32(b, handle);
        b.insert(b.end(), {0x00, 0x03}); // mode 0, relop ==
        le32(b, 32744);
        // The body is already 20 bytes long after the index number and still takes four zeros,
        // which puts the envelope at 24 and the key length at 28.
        b.insert(b.end(), {0x01, 0x00, 0x00, 0x00, 0, 0, 0, 0}); // item 1, index 0, pad to 24
        le32(b, envelope);
        le32(b, 2);
        b.insert(b.end(), {'A', '0'});
        ASSERT_TRUE(c.send(frame(b)));
        Bytes reply = c.read_frame();
        ASSERT_GE(reply.size(), 8u);
        if (envelope == 6) {
            EXPECT_EQ(reply[6] | reply[7] << 8, 0);
            EXPECT_EQ(le32_at(reply, 20), 2u); // A003 and A006
        } else {
            EXPECT_GE(reply[6] | reply[7] << 8, 2);
            EXPECT_TRUE(c.closed_by_peer());
        }
    }
}

// The open still succeeds under this setting, so the refusal falls on the scan request alone: a
// status of 2 or more, then a closed connection.
TEST_F(ScanWire, ScansNeedTheScanCapability) {
    ASSERT_TRUE(start({"--capabilities", "0x4000"}));
    RawClient c(srv_.port());
    const int dbid = open(c);
    ASSERT_GT(dbid, 0);
    ASSERT_TRUE(c.send(new_context(2, dbid)));
    Bytes reply = c.read_frame();
    ASSERT_GE(reply.size(), 8u);
    EXPECT_GE(reply[6] | reply[7] << 8, 2);
    EXPECT_TRUE(c.closed_by_peer());
}

// keeper makes its context before the damage starts, and the same handle must go on working while
// other connections send broken requests. The 120 rounds give each of the four kinds 30 turns;
// keeper scans in rounds 9, 19 and so on up to 119.
TEST_F(ScanWire, DamagedScanRequestsNeverStopTheServer) {
    ASSERT_TRUE(start({"--trace", "D0"}));
    RawClient keeper(srv_.port());
    const int kdb = open(keeper);
    ASSERT_GT(kdb, 0);
    ASSERT_TRUE(keeper.send(new_context(2, kdb)));
    const uint32_t khandle = le32_at(keeper.read_frame(), 12);
    uint16_t kid = 2;
    vrex_test::Mutator damage(1214);
    for (int i = 0; i < 120; ++i) {
        {
            RawClient c(srv_.port());
            const int dbid = open(c);
            ASSERT_GT(dbid, 0) << "iteration " << i;
            ASSERT_TRUE(c.send(new_context(2, dbid)));
            const uint32_t handle = le32_at(c.read_frame(), 12);
            // A valid request of one of the kinds, then damaged: bytes flipped, cut or lengthened.
            Bytes body;
            switch (i % 4) {
            case 0: {
                const Bytes f = seq(3, handle, 32744, 0);
                // seq returns a finished frame, so its 4-byte prefix is dropped here; frame adds a
                // new one after the damage.
                body.assign(f.begin() + 4, f.end());
                break;
            }
            case 1: {
                body = {0x03, 0x00, 0x05, 0x00, 0x04, 0x00, 0x01, 0x00};
                le32(body, handle);
                le32(body, 32744);
                le32(body, 2);
                le32(body, 1);
                le32(body, 7);
                break;
            }
            case 2: {
                body = {0x03, 0x00, 0x05, 0x00, 0x08, 0x00};
                le32(body, handle);
                body.insert(body.end(), {0x00, 0x01, 0x00});
                le32(body, 32744);
                body.insert(body.end(), {0x09, 0x00, 0x05, 0x00, '(', 'r', 'e', 'd', ')'});
                break;
            }
            default: {
                body = {0x03, 0x00, 0x05, 0x00, 0x07, 0x00};
                le32(body, handle);
                body.push_back(0);
                le32(body, 1);
                body.insert(body.end(), {0x05, 0x00});
                le32(body, 32744);
                le32(body, 0);
            }
            }
            const int flips = static_cast<int>(damage.below(4));
            for (int f = 0; f < flips; ++f)
                damage.flip_bit(body, 6);
            if (damage.below(3) == 0)
                damage.cut(body, 6);
            if (damage.below(5) == 0)
                damage.append(body, 1);
            // Framing after the damage keeps the prefix in step with the changed body, so the
            // server has to judge the contents. The reply is read but not checked, since a damaged
            // request may still be valid.
            ASSERT_TRUE(c.send(frame(body)));
            c.read_frame(2000);
        }
        if (i % 10 == 9) {
            ++kid;
            ASSERT_TRUE(keeper.send(seq(kid, khandle, 32744, 0)));
            Bytes reply = keeper.read_frame();
            ASSERT_GE(reply.size(), 28u) << "iteration " << i;
            EXPECT_EQ(le32_at(reply, 20), 6u) << "iteration " << i;
        }
    }
    // WIFEXITED is false for a process ended by a signal, so a crash fails here even if the
    // earlier scans went well.
    int status = srv_.stop();
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

} // namespace
