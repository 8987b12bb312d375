// The legacy A02 handshake against the session host: the 16-bit status in the client's byte order
// (high byte first while the order is unknown) for each outcome, the words of the 78-byte block,
// and frames in the announced order after a successful one.
#include <gtest/gtest.h>

#include <string>

#include "server/wire/wire_host.h"

namespace wire_test {
namespace {

// Sends raw A02 openings to a running session host and checks the two-byte status that comes back.
// The first two bytes of a request are the order letter and the revision, and the text block
// follows. A non-zero status is followed by the close of the connection, while zero leaves it open
// for frames in the announced order. Each test starts its host before connecting and reads the log
// last, since the log gives the reason in words.
class WireA02 : public WireHost {};

TEST_F(WireA02, Statuses) {
    ASSERT_TRUE(StartHost());
    struct Case {
        const char* name;
        Bytes request;
        bool close_send;
        Bytes status;
    };
    Bytes short_block = a02_request('L', 7, " LINUX ISO8859-1 bob");
    // Two bytes go to the letter and revision, so only 28 of the block's 78 are sent. The 20 bytes
    // of words are complete, which leaves the length as the only thing wrong.
    short_block.resize(30);
    const Case cases[] = {
        {"A03 letter, revision 29: A02 revision refused", Bytes{'L', 29}, false, {0x02, 0x00}},
        {"unknown order letter", Bytes{'X', 30}, false, {0x00, 0x01}},
        {"revision 9", Bytes{'H', 9}, false, {0x00, 0x02}},
        {"block cut short", short_block, true, {0x03, 0x00}},
        {"unknown charset", a02_request('L', 8, " LINUX UTF8 bob x"), false, {0x04, 0x00}},
        {"unknown charset, H", a02_request('H', 7, " LINUX ROMAN9 bob x"), false, {0x00, 0x04}},
        {"no charset word", a02_request('L', 8, " LINUX"), false, {0x04, 0x00}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WireConn conn;
        ASSERT_TRUE(conn.connect(port()));
        ASSERT_TRUE(conn.send(c.request));
        // Only the end of the stream shows that the block will not be completed; the receiving
        // side stays open for the status.
        if (c.close_send)
            conn.shutdown_send();
        Bytes got;
        ASSERT_EQ(conn.recv(2, got), Got::Ok);
        EXPECT_EQ(got, c.status);
        Bytes rest;
        EXPECT_TRUE(conn.wait_closed(&rest));
        EXPECT_TRUE(rest.empty());
    }
    const std::string log = HostLog();
    EXPECT_NE(log.find("Client::Initialize_A02: byteOrder = unknown (0x58)"), std::string::npos);
    EXPECT_NE(log.find("Client::Initialize_A02: rev = unknown (0x1d)"), std::string::npos);
    EXPECT_NE(log.find("Client::Initialize_A02: charset = unknown ('UTF8')"), std::string::npos);
}

TEST_F(WireA02, AcceptedBlocksThenFramesInTheirOrder) {
    ASSERT_TRUE(StartHost());
    struct Case {
        const char* name;
        char order;
        uint8_t revision;
        std::string text;
    };
    // The last row fills the block exactly: 17 bytes up to the blank after the charset, plus 61
    // for the user.
    const Case cases[] = {
        {"driver's form, blank first", 'L', 7, " WIN32 ISO8859-1 bob extra"},
        {"runs of blanks", 'H', 8, "   LINUX    hpRoman8     bob   "},
        {"unknown platform accepted", 'L', 8, " OS9 ISO8859-1"},
        {"all 78 bytes used", 'H', 8, " HP-UX ISO8859-1 " + std::string(61, 'u')},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WireConn conn;
        ASSERT_TRUE(conn.connect(port()));
        ASSERT_TRUE(conn.send(a02_request(c.order, c.revision, c.text)));
        Bytes got;
        ASSERT_EQ(conn.recv(2, got), Got::Ok);
        // Zero reads the same in both orders, so only the frame exchange below proves which one
        // the host took.
        EXPECT_EQ(got, (Bytes{0, 0}));
        // SetAutocommit off: 8 request bytes, a 6-byte reply, in the announced order.
        const Bytes request =
            c.order == 'L' ? Bytes{2, 0, 0, 0, 0x1B, 0, 0, 0} : Bytes{0, 0, 0, 2, 0, 0x1B, 0, 0};
        // The leading 32-bit 2 counts just the final 16-bit value. The request's id, 0x1B, is not
        // counted: 4 + 2 + 2 = 8 bytes.
        const Bytes reply = c.order == 'L' ? Bytes{2, 0, 0, 0, 0, 0} : Bytes{0, 0, 0, 2, 0, 0};
        ASSERT_TRUE(conn.send(request));
        ASSERT_EQ(conn.recv(reply.size(), got), Got::Ok);
        EXPECT_EQ(got, reply);
    }
    EXPECT_NE(HostLog().find("Client::Initialize_A02: platform = unknown ('OS9')"), std::string::npos);
}

TEST_F(WireA02, RefusedWhereEncryptionIsRequired) {
    HostOptions options;
    options.sections = "[Encryption]\nOn = ALL\n";
    ASSERT_TRUE(StartHost(options));
    WireConn conn;
    ASSERT_TRUE(conn.connect(port()));
    ASSERT_TRUE(conn.send(a02_request('L', 8, " LINUX ISO8859-1 bob")));
    Bytes got;
    ASSERT_EQ(conn.recv(2, got), Got::Ok);
    // The block itself is valid, so status 6, low byte first, comes from the encryption setting
    // alone.
    EXPECT_EQ(got, (Bytes{0x06, 0x00}));
    EXPECT_TRUE(conn.wait_closed());
    EXPECT_NE(
        HostLog().find("Unable to establish encrypted connection: client uses unsupported A02 protocol"),
        std::string::npos);
}

} // namespace
} // namespace wire_test
