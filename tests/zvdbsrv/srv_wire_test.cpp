// zvdbsrv as a real process, checked byte by byte from a bare socket: the handshake reply, the
// 10/3 reply in both byte orders, the refusal of malformed, unknown and oversized requests, clean
// stop on SIGTERM, and refusal to start with a bad database root.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include "srv_raw_client.h"
#include "support/param_name.h"
#include "support/zvdbsrv_process.h"

namespace {

using vrex_test::ZvdbsrvProcess;

// Runs zvdbsrv as a child process and compares its replies, exit status and error output with
// values written out by hand. The fixture owns the server, and a test must call start before it
// opens a RawClient on the server's port. Two parameterized suites derive from the fixture: they
// send one request, after a handshake where the case needs it, and compare the whole reply frame.
// The tests of a refused start launch the program through ChildProcess instead, because there it
// must exit by itself.
class SrvWireTest : public ::testing::Test {
  protected:
    void start(const std::vector<std::string>& settings = {}) {
        ASSERT_TRUE(srv_.start(ZVDBSRV_PATH, settings));
    }
    ZvdbsrvProcess srv_;
};

TEST_F(SrvWireTest, HandshakeReplyBytes) {
    start({"--revision", "21", "--byte-order", "4321", "--platform", "LNX", "--charset", "HPROMAN8",
           "--capabilities", "0x4010", "--suggested-size", "4096", "--max-size", "0", "--challenge", "abc"});
    RawClient c(srv_.port());
    ASSERT_TRUE(c.connected());
    ASSERT_TRUE(c.send(handshake_request()));
    // The prefix 0x2b is 43, the size of the body. After two zero words come 0x0015 (revision 21)
    // and 0x10e1 (4321), then platform and charset, with counts that include the closing zero. The
    // 32-bit values are 0x4010, 0x1000 (4096) and 0 for the capabilities and the two sizes, and
    // the challenge comes last with count 4.
    const Bytes expected = {0x00, 0x00, 0x00, 0x2b, 0x00, 0x00, 0x00, 0x00, 0x00, 0x15, 0x10, 0xe1,
                            0x00, 0x04, 'L',  'N',  'X',  0x00, 0x00, 0x09, 'H',  'P',  'R',  'O',
                            'M',  'A',  'N',  '8',  0x00, 0x00, 0x00, 0x40, 0x10, 0x00, 0x00, 0x10,
                            0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x04, 'a',  'b',  'c',  0x00};
    EXPECT_EQ(c.read_frame(), expected);
}

struct CompatCase {
    const char* order;
    Bytes request;
    Bytes reply;
};

std::string param_name(const CompatCase& c) {
    return c.order;
}

// The base is already a ::testing::Test, so the parameter comes from WithParamInterface;
// TestWithParam would bring in a second Test base.
class SrvCompatTest : public SrvWireTest, public ::testing::WithParamInterface<CompatCase> {};

TEST_P(SrvCompatTest, ApiCompatReply) {
    start({"--byte-order", GetParam().order});
    RawClient c(srv_.port());
    ASSERT_TRUE(c.send(handshake_request()));
    ASSERT_FALSE(c.read_frame().empty());
    ASSERT_TRUE(c.send(GetParam().request));
    EXPECT_EQ(c.read_frame(), GetParam().reply);
}

// Both cases carry the same values: id 1, class 10, code 3, then 0x0018 and 0x2328. With 1234 the
// two bytes of each word are swapped, but the length prefix stays big-endian. The reply repeats
// the id and the last two words, with zero words between them.
INSTANTIATE_TEST_SUITE_P(
    Orders, SrvCompatTest,
    ::testing::Values(CompatCase{"4321",
                                 {0, 0, 0, 10, 0x00, 0x01, 0x00, 0x0a, 0x00, 0x03, 0x00, 0x18, 0x23, 0x28},
                                 {0, 0, 0, 10, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x18, 0x23, 0x28}},
                      CompatCase{"1234",
                                 {0, 0, 0, 10, 0x01, 0x00, 0x0a, 0x00, 0x03, 0x00, 0x18, 0x00, 0x28, 0x23},
                                 {0, 0, 0, 10, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x18, 0x00, 0x28, 0x23}}),
    vrex_test::ParamName());

struct MalformedCase {
    const char* name;
    // When false, the request is the first frame on the connection and is judged as a handshake.
    bool handshake_first;
    Bytes request;
    Bytes reply; // status 2 and the message, then the connection closes
};

class SrvMalformedTest : public SrvWireTest, public ::testing::WithParamInterface<MalformedCase> {};

TEST_P(SrvMalformedTest, RefusedAndClosed) {
    // The low limit lets the TooLarge case exceed it by one with a length of 65.
    start({"--max-request", "64"});
    RawClient c(srv_.port());
    if (GetParam().handshake_first) {
        ASSERT_TRUE(c.send(handshake_request()));
        ASSERT_FALSE(c.read_frame().empty());
    }
    ASSERT_TRUE(c.send(GetParam().request));
    EXPECT_EQ(c.read_frame(), GetParam().reply);
    EXPECT_TRUE(c.closed_by_peer());
}

// Builds the whole refusal frame: prefix, id, status 2, text count and text. The id is passed high
// byte first and swapped for little-endian. For "unsupported request 3/99", 24 characters, the
// count is 25 and the body has 4 + 2 + 25 = 31 bytes.
Bytes refusal(uint8_t id_hi, uint8_t id_lo, const std::string& text, bool big_endian) {
    Bytes body = big_endian ? Bytes{id_hi, id_lo, 0x00, 0x02} : Bytes{id_lo, id_hi, 0x02, 0x00};
    // The count covers the closing zero that is appended after the text.
    uint16_t count = static_cast<uint16_t>(text.size() + 1);
    if (big_endian)
        body.insert(body.end(), {static_cast<uint8_t>(count >> 8), static_cast<uint8_t>(count)});
    else
        body.insert(body.end(), {static_cast<uint8_t>(count), static_cast<uint8_t>(count >> 8)});
    body.insert(body.end(), text.begin(), text.end());
    body.push_back(0);
    // Just the lowest length byte is filled in, so the body must not exceed 255 bytes.
    Bytes frame = {0, 0, 0, static_cast<uint8_t>(body.size())};
    frame.insert(frame.end(), body.begin(), body.end());
    return frame;
}

// The bad handshake is answered in big-endian, the refusals after a handshake in little-endian.
// ShortHeader has 3 bytes, enough to return id 5. CompatTrailingByte is the valid 10-byte request
// plus one byte. TooLarge sends 2 of its 65 announced bytes, so the server must refuse on the
// prefix alone, and the id in the reply is 0.
INSTANTIATE_TEST_SUITE_P(
    Cases, SrvMalformedTest,
    ::testing::Values(
        MalformedCase{
            "BadMagic", false, {0, 0, 0, 4, 'Z', 'V', '.', 'X'}, refusal(0, 0, "malformed handshake", true)},
        MalformedCase{"ShortHeader",
                      true,
                      {0, 0, 0, 3, 0x05, 0x00, 0x03},
                      refusal(0, 5, "malformed request header", false)},
        MalformedCase{"Unknown",
                      true,
                      {0, 0, 0, 6, 0x01, 0x00, 0x03, 0x00, 0x63, 0x00},
                      refusal(0, 1, "unsupported request 3/99", false)},
        MalformedCase{"CompatTrailingByte",
                      true,
                      {0, 0, 0, 11, 0x01, 0x00, 0x0a, 0x00, 0x03, 0x00, 0x18, 0x00, 0x28, 0x23, 0x00},
                      refusal(0, 1, "malformed request 10/3 (api compatibility)", false)},
        MalformedCase{
            "TooLarge", true, {0, 0, 0, 65, 0x01, 0x00}, refusal(0, 0, "request too large", false)}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SrvWireTest, StopsCleanlyOnSigterm) {
    start();
    RawClient c(srv_.port());
    ASSERT_TRUE(c.send(handshake_request()));
    // Having the reply in hand proves that the connection is being served when the stop comes.
    ASSERT_FALSE(c.read_frame().empty());
    int status = srv_.stop();
    // A process killed by the signal itself would fail here; the server has to catch it and exit
    // with 0.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_TRUE(c.closed_by_peer());
}

TEST_F(SrvWireTest, BadRootRefusesToStart) {
    vrex_test::TempDir dir("zvroot");
    dir.write("stray", "x"); // a root without any database
    vrex_test::ChildProcess child;
    std::string err_path = dir.file("stderr");
    ASSERT_TRUE(child.start(ZVDBSRV_PATH, {"--port", "0", "--root", dir.path()}, err_path));
    int status = child.wait_exit();
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1);
    // The message must name the refused root; a substring search leaves room for other output
    // around it.
    EXPECT_NE(vrex_test::read_file(err_path).find("zvdbsrv: " + dir.path()), std::string::npos)
        << vrex_test::read_file(err_path);
}

struct BadOption {
    std::vector<std::string> args;
    // Searched for as a substring of the error output, so a case may give just the start of the
    // message.
    const char* message;
};

// Names each case by its arguments in test output instead of raw object bytes.
void PrintTo(const BadOption& o, std::ostream* os) {
    for (const auto& a : o.args)
        *os << a << ' ';
}

// Named by the refused arguments.
std::string param_name(const BadOption& o) {
    std::string name;
    for (const auto& a : o.args)
        name += a + " ";
    return name;
}

class SrvOptionTest : public ::testing::TestWithParam<BadOption> {};

TEST_P(SrvOptionTest, RefusesToStart) {
    vrex_test::TempDir dir("zvopt");
    vrex_test::ChildProcess child;
    ASSERT_TRUE(child.start(ZVDBSRV_PATH, GetParam().args, dir.file("stderr")));
    int status = child.wait_exit();
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1);
    EXPECT_NE(vrex_test::read_file(dir.file("stderr")).find(GetParam().message), std::string::npos);
}

// The cases cover an unknown name, a missing value, values outside the accepted set or range, and
// 0x1g, whose valid start must not be enough. 70000 does not fit a 16-bit class. A bad escape has
// a message of its own instead of the general one for faults.
INSTANTIATE_TEST_SUITE_P(
    Cases, SrvOptionTest,
    ::testing::Values(BadOption{{"--bogus"}, "zvdbsrv: unknown option \"--bogus\""},
                      BadOption{{"--port"}, "zvdbsrv: missing value for --port"},
                      BadOption{{"--byte-order", "1243"}, "zvdbsrv: bad value for --byte-order: \"1243\""},
                      BadOption{{"--max-size", "-1"}, "zvdbsrv: bad value for --max-size: \"-1\""},
                      BadOption{{"--capabilities", "0x1g"}, "zvdbsrv: bad value for --capabilities"},
                      BadOption{{"--fault", "3/77=explode"}, "zvdbsrv: bad fault \"3/77=explode\""},
                      BadOption{{"--fault", "3/77=refuse:1:x"}, "zvdbsrv: bad fault"},
                      BadOption{{"--fault", "70000/1=drop"}, "zvdbsrv: bad fault"},
                      BadOption{{"--fault", "3/77=warn:\\xzz"}, "zvdbsrv: bad escape"}),
    vrex_test::ParamName());

} // namespace
