// zvdbsrv block read 3/21 from a bare socket: exact reply bytes of serial and chained blocks
// (little-endian server), the end of the set inside a block and at once, and refusals without
// the capability or with a malformed request.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "srv_raw_client.h"
#include "support/mutator.h"
#include "support/temp_dir.h"
#include "support/zvdbsrv_process.h"

namespace {

// Hex text ("0a 1b ...", blanks free) to bytes.
Bytes hex(const std::string& text) {
    Bytes out;
    std::string digits;
    for (char c : text)
        if (c != ' ')
            digits += c;
    for (size_t i = 0; i + 1 < digits.size(); i += 2)
        out.push_back(static_cast<uint8_t>(std::stoi(digits.substr(i, 2), nullptr, 16)));
    return out;
}

class BlockWire : public ::testing::Test {
  protected:
    void SetUp() override {
        std::filesystem::create_directory(root_.file("DB"));
        root_.write("DB/schema", "user * write\nitem K X4\nitem N I1\nitem D X4\n"
                                 "set M manual\n  items K N\n  key K\n"
                                 "set DT detail\n  items K D\n  path K to M\n");
        root_.write("DB/M.data", "AAA|1\nBOB|5\nCY|7\n");
        root_.write("DB/DT.data", "AAA|d1\nBOB|d3\nAAA|d2\n");
    }
    // Starts the server, connects, handshakes and opens DB (request id 1).
    bool open(const std::string& capabilities) {
        return srv_.start(ZVDBSRV_PATH, {"--root", root_.path(), "--capabilities", capabilities}) &&
               connect();
    }
    // A new connection that handshakes and opens DB.
    bool connect() {
        client_ = std::make_unique<RawClient>(srv_.port());
        if (!client_->handshake())
            return false;
        // id 1, class 3, code 1: "DB", empty password, mode 1.
        return client_->send(frame(hex("0100 0300 0100 0300 444200 0100 00 01"))) &&
               !client_->read_frame().empty();
    }
    Bytes ask(const std::string& body) {
        if (!client_->send(frame(hex(body))))
            return {};
        return client_->read_frame();
    }

    vrex_test::TempDir root_{"blockwire"};
    vrex_test::ZvdbsrvProcess srv_;
    std::unique_ptr<RawClient> client_;
};

TEST_F(BlockWire, SerialBlocksAndTheEndOfTheSet) {
    ASSERT_TRUE(open("0x210"));
    // id 2: dbid 1, set 1, mode 2, "@", 2 wanted, position 0, area 32000.
    EXPECT_EQ(
        ask("0200 0300 1500 0100 0100 02 020040 00 02000000 00000000 007d0000"),
        frame(hex("0200 0000 0f02 00000000 0a000000 02000000 02000000 00000000 00000000 00000000 00000000"
                  "00000000 00000000 0000"
                  "01000000 41414120 0100   02000000 424f4220 0500")));
    // id 3: 5 wanted from record 2: one record, and the set ended inside the block ([9] 11).
    EXPECT_EQ(
        ask("0300 0300 1500 0100 0100 02 020040 00 05000000 02000000 007d0000"),
        frame(hex("0300 0000 0f02 00000000 0a000000 01000000 03000000 00000000 00000000 00000000 00000000"
                  "00000000 0b000000 0000"
                  "03000000 43592020 0700")));
    // id 4: nothing left: the condition alone.
    EXPECT_EQ(
        ask("0400 0300 1500 0100 0100 02 020040 00 05000000 03000000 007d0000"),
        frame(hex("0400 0000 0100 0b000000 00000000 00000000 00000000 00000000 00000000 00000000 00000000"
                  "00000000 00000000")));
}

TEST_F(BlockWire, ChainedBlockCarriesTheLinks) {
    ASSERT_TRUE(open("0x210"));
    // id 2: key read of AAA in M chooses its chain.
    Bytes key = ask("0200 0300 0800 0100 0100 07 020040 00 06000000 00 04000000 41414120");
    ASSERT_GT(key.size(), 10u);
    EXPECT_EQ(key[10], 0);
    // id 3: chained block of DT: records 1 and 3 in AAA's chain, then the end of the chain (15).
    EXPECT_EQ(
        ask("0300 0300 1500 0100 0200 05 020040 00 08000000 00000000 007d0000"),
        frame(hex("0300 0000 0f02 00000000 14000000 02000000 03000000 00000000 00000000 00000000 00000000"
                  "00000000 0f000000 0000"
                  "01000000 00000000 03000000 41414120 64312020"
                  "03000000 01000000 00000000 41414120 64322020")));
}

TEST_F(BlockWire, RefusedWithoutTheCapabilityOrWhenMalformed) {
    const char* cases[][2] = {
        {"0x10", "0200 0300 1500 0100 0100 02 020040 00 02000000 00000000 007d0000"},
        {"0x210", "0200 0300 1500 0100 0100 02 020040 00 00000000 00000000 007d0000"}, // none wanted
        {"0x210", "0200 0300 1500 0100 0100 02 020040 00 02000000 00000000"},          // cut short
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c[1]);
        ASSERT_TRUE(open(c[0]));
        Bytes reply = ask(c[1]);
        ASSERT_GE(reply.size(), 8u);
        EXPECT_GE(reply[6] | reply[7] << 8, 2) << "a refusal status";
        EXPECT_TRUE(client_->closed_by_peer());
        srv_.stop();
    }
}

TEST_F(BlockWire, DamagedBlockRequestsGetAnAnswerOrARefusal) {
    ASSERT_TRUE(open("0x210"));
    const Bytes valid = hex("0200 0300 1500 0100 0100 02 020040 00 02000000 00000000 007d0000");
    vrex_test::Mutator damage(21);
    int refused = 0;
    for (int i = 0; i < 300; ++i) {
        Bytes body = valid;
        for (int flips = 1 + static_cast<int>(damage.below(3)); flips > 0; --flips)
            damage.replace_byte(body, 6); // the header stays
        if (damage.below(4) == 0)
            damage.cut(body, 6);
        if (damage.below(8) == 0)
            damage.append(body, 1);
        ASSERT_TRUE(client_->send(frame(body)));
        const Bytes reply = client_->read_frame();
        ASSERT_GE(reply.size(), 8u) << "iteration " << i;
        if ((reply[6] | reply[7] << 8) >= 2) {
            ++refused;
            ASSERT_TRUE(client_->closed_by_peer()) << "iteration " << i;
            ASSERT_TRUE(connect()) << "iteration " << i;
        }
    }
    EXPECT_GT(refused, 0);
}

} // namespace
