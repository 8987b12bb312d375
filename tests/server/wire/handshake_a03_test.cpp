// The A03 handshake against the session host, byte for byte: the reply of a plain client in both
// byte orders, the long item form, repeated and unknown items, the end item's padding, each refusal
// the host can give, and the items that end the handshake without any reply.
#include <gtest/gtest.h>

#include <string>

#include "server/wire/wire_host.h"

namespace wire_test {
namespace {

// The successful reply without a qualifier: status 0, 'V' "A.04.20", 'v' "03.00", the end item.
Bytes plain_reply(const std::string& qualifier_item = "") {
    // The explicit length 2 keeps the zero bytes, which would otherwise end the string at once.
    // The literals are split after each length because a hex escape takes every hex digit that
    // follows: "\x07A" would be read as one character.
    std::string s = std::string("\0\0", 2) +
                    "V\x07"
                    "A.04.20"
                    "v\x05"
                    "03.00" +
                    qualifier_item + "\x0A";
    Bytes b(s.begin(), s.end());
    // The end item's zero is added here because a zero inside a literal would be lost when it is
    // appended as a C string.
    b.push_back(0);
    return b;
}

Bytes refusal(const std::string& text) {
    // Both leading bytes hold the text length, so a refusal of 35 characters starts with 0x23 0x23
    // where a success has 0 0. The length has to stay within 255 to survive the cast.
    Bytes b{static_cast<uint8_t>(text.size()), static_cast<uint8_t>(text.size())};
    b.insert(b.end(), text.begin(), text.end());
    return b;
}

// SetAutocommit on and its reply, exactly as the two byte orders put them.
void ExpectAutocommitFrame(WireConn& conn, char order) {
    const Bytes request =
        order == 'L' ? Bytes{0x02, 0, 0, 0, 0x1B, 0, 0x01, 0} : Bytes{0, 0, 0, 0x02, 0, 0x1B, 0, 0x01};
    const Bytes reply = order == 'L' ? Bytes{0x02, 0, 0, 0, 0, 0} : Bytes{0, 0, 0, 0x02, 0, 0};
    // A failed ASSERT leaves only this helper; the calling test carries on with its next case.
    ASSERT_TRUE(conn.send(request));
    Bytes got;
    ASSERT_EQ(conn.recv(reply.size(), got), Got::Ok);
    EXPECT_EQ(got, reply);
}

// Every test gets a fresh fixture object, so each one starts its own host and can pass its own
// options first.
class WireA03 : public WireHost {};

TEST_F(WireA03, PlainReplyInBothOrdersThenFramesInThatOrder) {
    ASSERT_TRUE(StartHost());
    for (char order : {'L', 'H'}) {
        SCOPED_TRACE(order);
        WireConn conn;
        ASSERT_TRUE(conn.connect(port()));
        ASSERT_TRUE(conn.send(a03_request(order, client_items())));
        Bytes got;
        // The 20 bytes are the same for 'L' and 'H', as the status is zero and each length is a
        // single byte. The order shows only in the frame exchange that follows.
        ASSERT_EQ(conn.recv(plain_reply().size(), got), Got::Ok);
        EXPECT_EQ(got, plain_reply());
        ExpectAutocommitFrame(conn, order);
    }
}

TEST_F(WireA03, ItemFormsRepeatsUnknownTagsAndPadding) {
    ASSERT_TRUE(StartHost());
    struct Case {
        const char* name;
        std::vector<A03Item> items;
        uint8_t padding;
    };
    // 254 is the longest value in the short form and 255 the first that needs the long one. In two
    // bytes 256 is 01 00 and 4764 is 12 9C, so swapping them would give 1 and 39954.
    const std::string long256(256, 'a'), long255(255, 'b'), short254(254, 'c'), long4764(4764, 'd');
    // Each row ends with a charset the host accepts, so the plain reply shows that the items
    // before it were read to their exact ends. UTF8 alone is refused in the Refusals test, which
    // is how the repeated item proves that the later value replaces the earlier one, here also in
    // lower case.
    const Case cases[] = {
        // A misread length would take the following items for value bytes (no charset: refused).
        {"long form 256", {{'a', long256}, {'c', "ISO8859-1"}}, 0},
        {"long form 255", {{'P', long255}, {'c', "ISO8859-1"}}, 0},
        {"short form 254", {{'P', short254}, {'c', "ISO8859-1"}}, 0},
        {"long form 4764", {{'a', long4764}, {'c', "ISO8859-1"}}, 0},
        {"last charset wins", {{'c', "UTF8"}, {'c', "iso8859-1"}}, 0},
        {"unknown letters skipped", {{'Z', "zz"}, {'x', ""}, {'c', "HPROMAN8"}}, 0},
        {"empty platform and user", {{'o', ""}, {'U', ""}, {'c', "ISO8859-1"}}, 0},
        {"e item 0 stays plain", {{'e', "0"}, {'c', "ISO8859-1"}}, 0},
        {"end item padding read", {{'c', "ISO8859-1"}}, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WireConn conn;
        ASSERT_TRUE(conn.connect(port()));
        // Revision 30 is accepted here, while 31 is refused below and 29 gets an A02 status
        // instead. Padding bytes left unread would be taken for the start of the next frame's
        // length.
        ASSERT_TRUE(conn.send(a03_request('L', c.items, 30, c.padding)));
        Bytes got;
        ASSERT_EQ(conn.recv(plain_reply().size(), got), Got::Ok);
        EXPECT_EQ(got, plain_reply());
        ExpectAutocommitFrame(conn, 'L'); // every item byte and the padding were consumed
    }
}

TEST_F(WireA03, DataSourceItemSendsItsQualifier) {
    ASSERT_TRUE(StartHost());
    WireConn conn;
    ASSERT_TRUE(conn.connect(port()));
    ASSERT_TRUE(conn.send(a03_request('H', client_items({{'d', "Sales"}}))));
    Bytes got;
    // The qualifier item stands between the version items and the end item. Its literal needs no
    // split after the length, since 'S' is not a hex digit.
    const Bytes expected = plain_reply("q\x05Sales");
    ASSERT_EQ(conn.recv(expected.size(), got), Got::Ok);
    EXPECT_EQ(got, expected);
}

TEST_F(WireA03, Refusals) {
    ASSERT_TRUE(StartHost());
    struct Case {
        const char* name;
        Bytes request;
        std::string text;
    };
    // A missing charset and an unknown one get the same text, so the client cannot tell them
    // apart; for the unknown one the log also gives the value.
    const Case cases[] = {
        {"revision 31", a03_request('L', client_items(), 31), "Client protocol revision not recognized"},
        {"revision 127", a03_request('H', client_items(), 127), "Client protocol revision not recognized"},
        {"no charset item", a03_request('L', {{'o', "LINUX"}}), "Client character set not recognized"},
        {"unknown charset", a03_request('H', {{'c', "UTF8"}}), "Client character set not recognized"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WireConn conn;
        ASSERT_TRUE(conn.connect(port()));
        ASSERT_TRUE(conn.send(c.request));
        Bytes got;
        ASSERT_EQ(conn.recv(2 + c.text.size(), got), Got::Ok);
        EXPECT_EQ(got, refusal(c.text));
        Bytes rest;
        // The client has not stopped sending, so it is the host that must close, with nothing
        // after the text.
        EXPECT_TRUE(conn.wait_closed(&rest));
        EXPECT_TRUE(rest.empty());
    }
    EXPECT_NE(HostLog().find("Client::Initialize_A03: revision = unknown (0x1f)"), std::string::npos);
    EXPECT_NE(HostLog().find("Client::Initialize_A03: charset = unknown ('UTF8')"), std::string::npos);
}

TEST_F(WireA03, EncryptionWithoutTheCryptoLayer) {
    HostOptions options;
    options.crypto = false;
    ASSERT_TRUE(StartHost(options));
    struct Case {
        const char* name;
        std::vector<A03Item> items;
        bool refused;
    };
    // The second row has no 'e' item: the data source alone makes encryption necessary. The third
    // shows that a host without the crypto layer still serves plain clients.
    const Case cases[] = {
        {"e item 1", client_items({{'e', "1"}}), true},
        {"data source demands it", client_items({{'d', "Secure"}}), true},
        {"e item 0", client_items({{'e', "0"}}), false},
    };
    const std::string text = "Required crypto subsystem unavailable";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WireConn conn;
        ASSERT_TRUE(conn.connect(port()));
        ASSERT_TRUE(conn.send(a03_request('L', c.items)));
        A03Reply reply;
        // The outcomes differ in length, 39 bytes for the refusal and 20 for the plain reply, so
        // the reply is parsed rather than read by a fixed size.
        ASSERT_EQ(read_a03_reply(conn, reply), Got::Ok);
        if (c.refused) {
            EXPECT_EQ(reply.raw, refusal(text));
            EXPECT_TRUE(conn.wait_closed());
        } else {
            EXPECT_EQ(reply.raw, plain_reply());
        }
    }
    EXPECT_NE(HostLog().find("Client::Initialize_A03: required crypto subsystem unavailable"),
              std::string::npos);
}

TEST_F(WireA03, BrokenItemsEndWithoutReply) {
    ASSERT_TRUE(StartHost());
    struct Case {
        const char* name;
        Bytes request;
        bool close_send; // the client stops sending after the bytes
    };
    // The item is well formed and a good charset follows, so the digit used as a tag is the only
    // thing wrong. Unknown letters, by contrast, are skipped.
    Bytes bad_tag = a03_request('L', {{'1', "x"}, {'c', "ISO8859-1"}});
    Bytes cut = a03_request('L', {{'a', std::string(300, 'a')}});
    // 40 bytes reach past the opening and the item's header but stop well inside its 300 value
    // bytes.
    cut.resize(40);
    const Case cases[] = {
        {"tag not a letter", bad_tag, false},
        {"tag 0x00", Bytes{'H', 30, 0x00, 0x01, 'x'}, false},
        {"stream ends inside a long item", cut, true},
        {"stream ends before the end item", Bytes{'L', 30, 'c', 9, 'I', 'S', 'O'}, true},
        {"stream ends after the opening", Bytes{'L', 30}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WireConn conn;
        ASSERT_TRUE(conn.connect(port()));
        ASSERT_TRUE(conn.send(c.request));
        // The rows with a bad tag keep the stream open, so the host has to end the session on the
        // tag itself. The others need the end of the stream, or the host would go on waiting for
        // the missing bytes.
        if (c.close_send)
            conn.shutdown_send();
        Bytes rest;
        EXPECT_TRUE(conn.wait_closed(&rest));
        EXPECT_TRUE(rest.empty()) << rest.size();
    }
    // The client gets no text in these cases, which leaves the log as the place where the reason
    // can be checked.
    const std::string log = HostLog();
    EXPECT_NE(log.find("Client::A03_ReadOption: Protocol failure"), std::string::npos);
    EXPECT_NE(log.find("Client::A03_ReadOption: Read failed"), std::string::npos);
}

} // namespace
} // namespace wire_test
