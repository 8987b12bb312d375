// The legacy A02 handshake, the choice between the two protocols, and the client character set.
#include <gtest/gtest.h>

#include <string>

#include "server/proto/codec.h"
#include "server/session/client_fixture.h"
#include "support/trace_capture.h"

namespace vrex_test {
namespace {

class ClientA02 : public ClientFixture {
  protected:
    // The 78-byte block: text, then NUL bytes.
    static Bytes Block(const std::string& text) {
        Bytes b = B(text.substr(0, 78));
        b.resize(78, 0);
        return b;
    }
};

TEST_F(ClientA02, StatusesOfEachStep) {
    struct Case {
        const char* name;
        uint8_t order, revision;
        Bytes block;
        const char* config;
        int status;
        const char* line; // the P0 line of a refusal
    } cases[] = {
        {"accepted", 'L', 8, Block(" LINUX ISO8859-1 fred x"), "", 0, nullptr},
        {"revision 7", 'H', 7, Block("WIN32 HPROMAN8"), "", 0, nullptr},
        {"byte order", 'X', 30, {}, "", 1, "Client::Initialize_A02: byteOrder = unknown (0x58)"},
        {"revision", 'L', 29, {}, "", 2, "Client::Initialize_A02: rev = unknown (0x1d)"},
        {"short block", 'L', 8, B("LINUX ISO"), "", 3, "Client::Initialize_A02: Read failed"},
        {"charset", 'L', 8, Block("LINUX UTF-8 fred"), "", 4,
         "Client::Initialize_A02: charset = unknown ('UTF-8')"},
        {"encryption", 'L', 8, Block("LINUX ISO8859-1 fred"), "[Encryption]\nOn = ALL\n", 6,
         "Unable to establish encrypted connection: client uses unsupported A02 protocol"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Configure(c.config);
        TraceCapture trace("P2");
        Send(c.block, true);
        EXPECT_EQ(client_->Initialize_A02(c.order, c.revision), c.status);
        if (c.line != nullptr) {
            EXPECT_TRUE(trace.has_line(std::string("P0: ") + c.line));
        }
        EXPECT_EQ(Received(), Bytes{}); // the session run sends the status
    }
}

// Words are split at runs of blanks, leading blanks skipped; the platform keeps 23 characters;
// an unknown platform is logged and accepted; an empty user name becomes "unknown".
TEST_F(ClientA02, BlockWords) {
    {
        TraceCapture trace("P2");
        Send(Block("   HP-UX    hpRoman8   anne   rest"));
        EXPECT_EQ(client_->Initialize_A02('H', 8), 0);
        EXPECT_TRUE(trace.has_line("P2: Client platform: HP-UX"));
        EXPECT_TRUE(trace.has_line("P2: Client charset: hpRoman8"));
        EXPECT_TRUE(trace.has_line("P2: Client o/s user name: anne"));
        EXPECT_EQ(client_->codec.byteOrder, 'H');
    }
    Configure("");
    TraceCapture trace("P2");
    std::string platform(30, 'P');
    Send(Block(platform + " ISO8859-1"));
    EXPECT_EQ(client_->Initialize_A02('L', 8), 0);
    EXPECT_TRUE(
        trace.has_line("P0: Client::Initialize_A02: platform = unknown ('" + platform.substr(0, 23) + "')"));
    EXPECT_TRUE(trace.has_line("P2: Client o/s user unknown"));
}

// The whole session run: the opening bytes choose the protocol, and an A02 status goes out in the
// client's order (high byte first while the order is unknown).
TEST_F(ClientA02, OpeningBytesChooseTheProtocol) {
    struct Case {
        const char* name;
        Bytes request;
        Bytes reply;
    } cases[] = {
        {"L 29 is A02 revision 29", {'L', 29}, {2, 0}},
        {"X 30 is A02 byte order X", {'X', 30}, {0, 1}},
        {"H 8 with a bad charset", Cat({{'H', 8}, Block("LINUX KOI8")}), {0, 4}},
        {"L 30 is A03", Cat({{'L', 30}, Item('o', "LINUX"), {0x0A, 0}}),
         Cat({{35, 35}, B("Client character set not recognized")})},
        {"L 0x80 is A02 (negative revision)", {'L', 0x80}, {2, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Configure("");
        TraceCapture trace("P0");
        Send(c.request, true);
        Client session(fds_[0], "127.0.0.1", "peer.example", 40000);
        EXPECT_EQ(session.Result(), -1);
        EXPECT_EQ(Received(), c.reply);
        EXPECT_TRUE(trace.has_line("P0: Unable to initialize client connection"));
    }
}

// A peer that closes before the opening bytes: the session fails quietly after its startup line.
TEST_F(ClientA02, CloseBeforeOpeningBytes) {
    TraceCapture trace("P0D1");
    Send({'L'}, true);
    Client session(fds_[0], "127.0.0.1", "peer.example", 40000);
    EXPECT_EQ(session.Result(), -1);
    EXPECT_TRUE(trace.has_line("P0: Client::Client: Read failed"));
    EXPECT_TRUE(trace.contains("Startup from peer.example:40000 at "));
    EXPECT_EQ(Received(), Bytes{});
}

// The two names and the tables they choose against the server's character set.
TEST_F(ClientA02, CharsetTablesByServerAndClientSet) {
    struct Case {
        const char* server;
        const char* client;
        int rc;
        const unsigned char* outbound;
        const unsigned char* inbound;
    } cases[] = {
        {"ISO8859-1", "iso8859-1", 0, nullptr, nullptr},
        {"ISO8859-1", "HPROMAN8", 0, CharsetIsoToRoman8(), CharsetRoman8ToIso()},
        {"HPROMAN8", "ISO8859-1", 0, CharsetRoman8ToIso(), CharsetIsoToRoman8()},
        {"HPROMAN8", "hproman8", 0, nullptr, nullptr},
        {"ISO8859-1", "ISO8859-15", -1, nullptr, nullptr},
        {"ISO8859-1", "", -1, nullptr, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.server) + " " + c.client);
        Configure(std::string("Charset = ") + c.server + "\n");
        ClientCodec codec;
        EXPECT_EQ(Client::SetCharset(codec, c.client), c.rc);
        EXPECT_EQ(codec.outbound, c.outbound);
        EXPECT_EQ(codec.inbound, c.inbound);
    }
}

} // namespace
} // namespace vrex_test
