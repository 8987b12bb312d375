// The A03 handshake from literal driver bytes: the reply, the long item form, repeated and unknown
// items, the data source and encryption items, and every refusal.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "server/session/client_fixture.h"
#include "support/trace_capture.h"

namespace vrex_test {
namespace {

class ClientA03 : public ClientFixture {
  protected:
    // Runs the handshake after the opening bytes over the given items (the end item is added).
    int Run(const Bytes& items, char order = 'L', uint8_t revision = 30) {
        Send(Cat({items, {0x0A, 0}}));
        return client_->Initialize_A03(static_cast<uint8_t>(order), revision);
    }
    Bytes Basic() { return Cat({Item('c', "ISO8859-1"), Item('o', "LINUX"), Item('U', "fred")}); }
};

// Status 0, the version items and the end item; no integer in it depends on the byte order.
TEST_F(ClientA03, ReplyInBothByteOrders) {
    for (char order : {'L', 'H'}) {
        SCOPED_TRACE(order);
        Configure("");
        TraceCapture trace("P2");
        EXPECT_EQ(Run(Basic(), order), 0);
        EXPECT_EQ(Received(), PlainReply());
        EXPECT_EQ(client_->initialising, 0);
        EXPECT_EQ(client_->a03, 1);
        EXPECT_EQ(client_->secure, 0);
        EXPECT_EQ(client_->codec.byteOrder, order);
        EXPECT_TRUE(trace.has_line(order == 'L' ? "P2: Client byte order: LowHigh"
                                                : "P2: Client byte order: HighLow"));
        EXPECT_TRUE(trace.has_line("P2: Client protocol revision: 30"));
        EXPECT_TRUE(trace.has_line("P2: Client platform: LINUX"));
        EXPECT_TRUE(trace.has_line("P2: Client o/s user name: fred"));
    }
}

// Any other revision than 30 is refused with two equal length bytes and the text.
TEST_F(ClientA03, RevisionOtherThan30IsRefused) {
    TraceCapture trace("P0");
    EXPECT_EQ(client_->Initialize_A03('L', 31), -1);
    EXPECT_EQ(Received(), Cat({{39, 39}, B("Client protocol revision not recognized")}));
    EXPECT_TRUE(trace.has_line("P0: Client::Initialize_A03: revision = unknown (0x1f)"));
    EXPECT_EQ(client_->initialising, 1);
}

// Length byte 255 with 0x01 0x00 carries 256 value bytes; the padding of the end item is read.
TEST_F(ClientA03, LongItemFormAndEndPadding) {
    TraceCapture trace("P2");
    std::string info(256, 'a');
    Send(Cat({{'a', 255, 0x01, 0x00}, B(info), Basic(), {0x0A, 3, 1, 2, 3}, B("next")}));
    EXPECT_EQ(client_->Initialize_A03('H', 30), 0);
    EXPECT_EQ(Received(), PlainReply());
    EXPECT_TRUE(trace.has_line("P2: Client audit info: " + info));
    EXPECT_EQ(Unread(), B("next")); // the padding was consumed, nothing beyond it
}

// Repeated items: the last one wins; unknown letters are skipped with a log line.
TEST_F(ClientA03, RepeatedAndUnknownItems) {
    {
        TraceCapture trace("P2");
        EXPECT_EQ(Run(Cat({Item('c', "BOGUS"), Item('Z', "zz"), Item('c', "iso8859-1")})), 0);
        EXPECT_EQ(Received(), PlainReply());
        EXPECT_TRUE(trace.has_line("P2: Unknown client option 0x5a ignored"));
        EXPECT_TRUE(trace.has_line("P2: Client platform: unknown"));
        EXPECT_TRUE(trace.has_line("P2: Client o/s user name: unknown"));
    }
    Configure("");
    TraceCapture trace("P0");
    EXPECT_EQ(Run(Cat({Item('c', "ISO8859-1"), Item('c', "UTF-8")})), -1);
    EXPECT_EQ(Received(), Cat({{35, 35}, B("Client character set not recognized")}));
    EXPECT_TRUE(trace.has_line("P0: Client::Initialize_A03: charset = unknown ('UTF-8')"));
}

TEST_F(ClientA03, NoCharsetItemIsRefused) {
    EXPECT_EQ(Run(Item('o', "LINUX")), -1);
    EXPECT_EQ(Received(), Cat({{35, 35}, B("Client character set not recognized")}));
}

// A tag that is neither a letter nor the end item, and a peer that closes while items are read,
// end the handshake without a reply.
TEST_F(ClientA03, BadTagAndEarlyCloseEndWithoutReply) {
    {
        TraceCapture trace("P0");
        Send(Cat({Item('c', "ISO8859-1"), {'1', 0}}));
        EXPECT_EQ(client_->Initialize_A03('L', 30), -1);
        EXPECT_TRUE(trace.has_line("P0: Client::A03_ReadOption: Protocol failure"));
        EXPECT_EQ(Received(), Bytes{});
    }
    Configure("");
    TraceCapture trace("P0");
    Send(Cat({Item('c', "ISO8859-1"), {'o', 10}, B("LIN")}), true);
    EXPECT_EQ(client_->Initialize_A03('L', 30), -1);
    EXPECT_TRUE(trace.has_line("P0: Client::A03_ReadOption: Read failed"));
    EXPECT_EQ(Received(), Bytes{});
}

// The audit items: the client's values (the last of repeated items), the protocol and the peer.
TEST_F(ClientA03, AuditItems) {
    Bytes items =
        Cat({Item('c', "ISO8859-1"), Item('o', "LINUX"), Item('U', "anne"), Item('U', "fred"),
             Item('u', "500"), Item('p', "42"), Item('t', "7"), Item('P', "isql"), Item('a', "hello")});
    EXPECT_EQ(Run(items), 0);
    std::unique_ptr<char, decltype(&free)> audit(vrex_get_audit(""), &free);
    ASSERT_NE(audit, nullptr);
    EXPECT_EQ(
        std::string(audit.get()),
        "protocol{30}os{LINUX}ip{127.0.0.1:40000}uid{500}user{fred}pid{42}tid{7}pname{isql}info{hello}");
}

// A default qualifier of 300 bytes is sent in the long form.
TEST_F(ClientA03, LongQualifierItem) {
    std::string qual(300, 'Q');
    vrex_set_default_qual(qual.c_str());
    EXPECT_EQ(Run(Basic()), 0);
    Bytes expected =
        Cat({{0, 0, 'V', 7}, B("A.04.20"), {'v', 5}, B("03.00"), {'q', 255, 0x01, 0x2C}, B(qual), {0x0A, 0}});
    EXPECT_EQ(Received(), expected);
}

// The data source item sets the default qualifier; an unknown one and the temporary name do not.
TEST_F(ClientA03, DataSourceItem) {
    struct Case {
        const char* dsn;
        const char* qual; // null: no 'q' item
    } cases[] = {{"Plain", "SALESQ"}, {"nosuch", nullptr}, {"~$", nullptr}, {"", nullptr}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dsn);
        Configure("");
        EXPECT_EQ(Run(Cat({Basic(), Item('d', c.dsn)})), 0);
        Bytes expected = Cat({{0, 0, 'V', 7}, B("A.04.20"), {'v', 5}, B("03.00")});
        if (c.qual)
            expected = Cat({expected, Item('q', c.qual)});
        EXPECT_EQ(Received(), Cat({expected, {0x0A, 0}}));
    }
}

// A client that demands encryption still gets its data source's default qualifier.
TEST_F(ClientA03, DataSourceItemBesideAnEncryptionDemand) {
    Configure("");
    EXPECT_EQ(Run(Cat({Basic(), Item('e', "1"), Item('d', "Plain")})), -1); // no crypto layer here
    ASSERT_NE(vrex_get_default_qual(), nullptr);
    EXPECT_STREQ(vrex_get_default_qual(), "SALESQ");
}

// Without a crypto layer every demand for encryption is refused; 'e' with 0 demands nothing.
TEST_F(ClientA03, EncryptionDemandsWithoutCrypto) {
    Bytes refusal = Cat({{37, 37}, B("Required crypto subsystem unavailable")});
    struct Case {
        const char* name;
        Bytes items;
        const char* config;
        bool refused;
    } cases[] = {
        {"e0", Cat({Basic(), Item('e', "0")}), "", false},
        {"e1", Cat({Basic(), Item('e', "1")}), "", true},
        {"e1 then e0", Cat({Basic(), Item('e', "1"), Item('e', "0")}), "", false},
        {"dsn demands", Cat({Basic(), Item('d', "Secret")}), "", true},
        {"[Encryption]", Basic(), "[Encryption]\nOn = ALL\n", true},
        {"[Encryption] elsewhere", Basic(), "[Encryption]\nOn = 10.9.9.9\n", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Configure(c.config);
        TraceCapture trace("P0");
        EXPECT_EQ(Run(c.items), c.refused ? -1 : 0);
        EXPECT_EQ(Received(), c.refused ? refusal : PlainReply());
        EXPECT_EQ(trace.has_line("P0: Client::Initialize_A03: required crypto subsystem unavailable"),
                  c.refused);
    }
}

// A refusal text of up to 250 bytes goes whole; a longer one is cut to 250 bytes and " ...".
TEST_F(ClientA03, RefusalTextLimit) {
    std::string exact(250, 'x');
    EXPECT_EQ(client_->A03_SendError(exact.c_str()), 0);
    EXPECT_EQ(Received(), Cat({{250, 250}, B(exact)}));
    std::string longer(251, 'y');
    EXPECT_EQ(client_->A03_SendError(longer.c_str()), 0);
    Bytes got = Received();
    EXPECT_EQ(got, Cat({{0xFE, 0xFE}, B(std::string(250, 'y')), B(" ...")}));
    EXPECT_EQ(got.size(), 256u);
}

// The handshake buffer grows to the next multiple of 256 above the length needed.
TEST_F(ClientA03, HandshakeBufferGrowth) {
    HandshakeBuffer buffer;
    for (auto [need, capacity] : {std::pair<size_t, size_t>{1, 256}, {256, 256}, {257, 512}, {700, 768}}) {
        ASSERT_EQ(client_->A03_MakeBuf(buffer, need), 0);
        EXPECT_EQ(buffer.capacity, capacity) << need;
    }
    ASSERT_EQ(client_->A03_MakeBuf(buffer, 10), 0);
    EXPECT_EQ(buffer.capacity, 768u); // never shrinks
}

} // namespace
} // namespace vrex_test
