// Request and reply frames, plain and secure, over a session of the test's own: header and body
// layouts in both byte orders, the refused ids and frame lengths, bodies whose elements run past
// them, key blocks ahead of the body, and the frame buffer's growth.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "common/alloc_seam.h"
#include "server/message/fake_session.h"
#include "server/proto/message_frame.h"
#include "server/proto/message_session.h"
#include "server/proto/message_statement.h"
#include "support/bytes.h"
#include "support/trace_capture.h"

namespace {

using server_test::FakeSession;
using vrex_test::ByteOrder;
using vrex_test::Bytes;
using vrex_test::ByteWriter;
using vrex_test::TraceCapture;

ByteOrder order_of(char order) {
    return order == 'L' ? ByteOrder::Little : ByteOrder::Big;
}

// A plain request frame: n, id, body.
Bytes plain_request(char order, uint16_t id, const Bytes& body) {
    ByteWriter w(order_of(order));
    w.u32(static_cast<uint32_t>(body.size())).u16(id).raw(body);
    return w.bytes();
}

// An ExecDirect body: statement id, the SQL text (short form), an empty parameter set.
Bytes exec_direct_body(char order, uint32_t id, const std::string& sql) {
    ByteWriter w(order_of(order));
    // "SELECT 1" makes 4 + 2 + 8 + 2 = 16 bytes. That is a whole cipher block, so in a secure
    // frame it takes a full block of padding and 32 bytes on the wire.
    w.u32(id).u16(static_cast<uint16_t>(sql.size())).text(sql).u16(0);
    return w.bytes();
}

// Passes no cap, so the default limit of ReadRequestFrame applies; the test of the login cap calls
// that function directly.
int read(FakeSession& s, char order, bool secure, std::unique_ptr<SqlAbstractMessage>& out) {
    return ReadRequestFrame(s, ClientCodec{order}, secure, out);
}

// Runs each TEST_P below once per byte order, with L or H as the end of the test's name.
class FrameOrder : public ::testing::TestWithParam<char> {};
INSTANTIATE_TEST_SUITE_P(Orders, FrameOrder, ::testing::Values('L', 'H'),
                         [](const auto& info) { return std::string(1, info.param); });

TEST(Frame, SetAutocommitOnInBothOrdersIsTheDocumentedBytes) {
    struct Case {
        char order;
        Bytes request;
        Bytes reply;
    };
    // Body length 2, id 0x1B (27) and value 1; the reply is length 2 and return code 0.
    const Case cases[] = {
        {'L', {0x02, 0x00, 0x00, 0x00, 0x1B, 0x00, 0x01, 0x00}, {0x02, 0x00, 0x00, 0x00, 0x00, 0x00}},
        {'H', {0x00, 0x00, 0x00, 0x02, 0x00, 0x1B, 0x00, 0x01}, {0x00, 0x00, 0x00, 0x02, 0x00, 0x00}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.order);
        FakeSession s;
        s.input = c.request;
        std::unique_ptr<SqlAbstractMessage> m;
        ASSERT_EQ(read(s, c.order, false, m), SqlAbstractMessage::READ_OK);
        auto* set = dynamic_cast<SetAutocommitMessage*>(m.get());
        ASSERT_NE(set, nullptr);
        EXPECT_EQ(set->autocommitMode->value, 1);
        ASSERT_TRUE(WriteReplyFrame(s, ClientCodec{c.order}, false, *m));
        EXPECT_EQ(s.output, c.reply);
        // Counts the return code but not the four bytes of the length in front of it.
        EXPECT_EQ(m->replySize, 2u);
    }
}

TEST_P(FrameOrder, ExecDirectBodyIsDecodedAndTrailingBytesAreIgnored) {
    const char order = GetParam();
    Bytes body = exec_direct_body(order, 7, "SELECT 1");
    // The byte is added before the frame is made, so the announced length includes it: it is read
    // with the body, 17 bytes in all, and left over after decoding.
    body.push_back(0x99); // behind the last element
    FakeSession s;
    s.input = plain_request(order, 10, body);
    std::unique_ptr<SqlAbstractMessage> m;
    ASSERT_EQ(read(s, order, false, m), SqlAbstractMessage::READ_OK);
    auto* exec = dynamic_cast<ExecDirectMessage*>(m.get());
    ASSERT_NE(exec, nullptr);
    EXPECT_EQ(exec->statementId->value, 7u);
    EXPECT_TRUE(exec->statement->value == "SELECT 1");
    EXPECT_EQ(s.events, (std::vector<std::string>{"recv 6 1", "recv " + std::to_string(body.size()) + " 1"}));
}

TEST(Frame, RequestsWithoutBodyKeepInitialValuesAndReadOnlyTheHeader) {
    // Ids 8, 10 and 13 have request elements, yet a length of 0 skips decoding and does not fail
    // it. A body that is present but too short is an error, as
    // ElementsRunningPastTheBodyFailTheRead shows.
    for (uint16_t id : {0, 8, 10, 13}) {
        SCOPED_TRACE(id);
        FakeSession s;
        s.input = plain_request('L', id, {});
        std::unique_ptr<SqlAbstractMessage> m;
        ASSERT_EQ(read(s, 'L', false, m), SqlAbstractMessage::READ_OK);
        EXPECT_EQ(m->MessageType(), id);
        EXPECT_EQ(s.events.size(), 1u);
        if (auto* exec = dynamic_cast<ExecDirectMessage*>(m.get())) {
            EXPECT_EQ(exec->statementId->value, 0u);
        }
    }
}

TEST(Frame, IdsWithoutAClassAreRefusedBeforeTheBody) {
    for (uint16_t id : {1, 2, 3, 6, 7, 12, 20, 21, 22, 34, 37, 48, 0xFFFF}) {
        SCOPED_TRACE(id);
        TraceCapture trace("P0");
        FakeSession s;
        s.input = plain_request('H', id, {0, 0, 0, 1});
        std::unique_ptr<SqlAbstractMessage> m;
        EXPECT_EQ(read(s, 'H', false, m), SqlAbstractMessage::READ_FAILED);
        EXPECT_EQ(m, nullptr);
        // Only the header's six bytes are consumed; the four bytes of body stay in the stream.
        EXPECT_EQ(s.pos, 6u);
        char line[80];
        std::snprintf(line, sizeof line, "SqlAbstractMessage::CreateObject(): unknown message id (0x%02x)",
                      id);
        EXPECT_TRUE(trace.contains(line)) << trace.text();
    }
}

TEST(Frame, NegativeOrOversizedBodyLengthsAreRefused) {
    // The values are the first below the range, the lowest possible one and the first above the
    // limit. The input ends after the header, so a missing body would fail the read too; the trace
    // line shows that the length was the reason.
    for (int32_t n : {-1, INT32_MIN, SqlAbstractMessage::MAX_BODY + 1}) {
        SCOPED_TRACE(n);
        TraceCapture trace("P0");
        FakeSession s;
        ByteWriter w(ByteOrder::Little);
        w.i32(n).u16(10);
        s.input = w.bytes();
        std::unique_ptr<SqlAbstractMessage> m;
        EXPECT_EQ(read(s, 'L', false, m), SqlAbstractMessage::READ_FAILED);
        EXPECT_EQ(m, nullptr);
        EXPECT_TRUE(
            trace.contains("SqlAbstractMessage::ReadMessage(): bad frame length " + std::to_string(n)))
            << trace.text();
    }
}

TEST(Frame, BeforeLoginABodyIsCappedAndRefusedWithoutItsAllocation) {
    const int32_t cap = SqlAbstractMessage::MAX_LOGIN_BODY;
    // The buffer is shared by the whole process and may have grown in earlier tests. If it could
    // already hold the largest body, an unchanged capacity below would prove nothing.
    ASSERT_LT(MessageBufferCapacity(), static_cast<size_t>(SqlAbstractMessage::MAX_BODY));
    const size_t before = MessageBufferCapacity();
    // A header announcing the largest body, or one byte over the cap, is refused as it arrives.
    for (int32_t n : {SqlAbstractMessage::MAX_BODY, cap + 1}) {
        SCOPED_TRACE(n);
        TraceCapture trace("P0");
        FakeSession s;
        ByteWriter w(ByteOrder::Little);
        w.i32(n).u16(10);
        s.input = w.bytes();
        std::unique_ptr<SqlAbstractMessage> m;
        EXPECT_EQ(ReadRequestFrame(s, ClientCodec{'L'}, false, m, cap), SqlAbstractMessage::READ_FAILED);
        EXPECT_EQ(m, nullptr);
        EXPECT_EQ(s.events.size(), 1u) << "nothing read behind the header";
        EXPECT_EQ(MessageBufferCapacity(), before) << "nothing allocated for the body";
        EXPECT_TRUE(trace.contains("bad frame length " + std::to_string(n))) << trace.text();
    }
    // A body of exactly the cap is read whole.
    Bytes body = exec_direct_body('L', 7, "SELECT 1");
    // The blanks stand behind the last element, where decoding ignores them, so only the size of
    // the body decides the result.
    body.resize(static_cast<size_t>(cap), 0x20);
    FakeSession s;
    s.input = plain_request('L', 10, body);
    std::unique_ptr<SqlAbstractMessage> m;
    EXPECT_EQ(ReadRequestFrame(s, ClientCodec{'L'}, false, m, cap), SqlAbstractMessage::READ_OK);
}

TEST(Frame, ElementsRunningPastTheBodyFailTheRead) {
    // The text claims 40 bytes, the body holds 3 of them; the bytes that follow the body in the
    // stream must not be taken for the rest.
    ByteWriter body(ByteOrder::Little);
    body.u32(1).u16(40).text("SEL");
    FakeSession s;
    s.input = plain_request('L', 10, body.bytes());
    s.input.insert(s.input.end(), 64, 'x');
    std::unique_ptr<SqlAbstractMessage> m;
    EXPECT_EQ(read(s, 'L', false, m), SqlAbstractMessage::READ_FAILED);
    // The body is 4 + 2 + 3 = 9 bytes, so reading stops at 15 and does not touch the x bytes
    // behind it.
    EXPECT_EQ(s.pos, 6 + body.size());
    // A body too short for its first element.
    FakeSession t;
    // Id 9 begins with a statement id of four bytes, and only two are there.
    t.input = plain_request('L', 9, {0x01, 0x00});
    EXPECT_EQ(read(t, 'L', false, m), SqlAbstractMessage::READ_FAILED);
}

TEST(Frame, PeerClosingBeforeAFrameIsAnOrderlyEndButInsideABodyAFailure) {
    std::unique_ptr<SqlAbstractMessage> m;
    // FakeSession's Recv returns the same code for both streams, so the different results come
    // from where the stream ends: before a header, or one byte short of a complete body.
    FakeSession empty;
    EXPECT_EQ(read(empty, 'L', false, m), SqlAbstractMessage::READ_CLOSED);
    FakeSession cut;
    cut.input = plain_request('L', 10, exec_direct_body('L', 1, "SELECT 1"));
    cut.input.resize(cut.input.size() - 1);
    EXPECT_EQ(read(cut, 'L', false, m), SqlAbstractMessage::READ_FAILED);
}

TEST(Frame, BodiesCarryingPasswordsAreNeverDumped) {
    struct Case {
        uint16_t id;
        Bytes body;
        int dump;
    };
    ByteWriter connect(ByteOrder::Little);
    connect.u16(2).text("ds").u16(1).text("u").u16(2).text("pw");
    ByteWriter setProp(ByteOrder::Little);
    setProp.u32(0).u16(1).text("n").u16(1).text("v");
    // The last number is the dump flag expected for the body's read. It depends on the id, which
    // is why the header has to be read on its own first.
    const Case cases[] = {
        {5, connect.bytes(), 0}, {46, setProp.bytes(), 0}, {10, exec_direct_body('L', 1, "x"), 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        FakeSession s;
        s.input = plain_request('L', c.id, c.body);
        std::unique_ptr<SqlAbstractMessage> m;
        ASSERT_EQ(read(s, 'L', false, m), SqlAbstractMessage::READ_OK);
        // Header and body are one read each, and events[1] must exist before it is looked at.
        ASSERT_EQ(s.events.size(), 2u);
        EXPECT_EQ(s.events[1], "recv " + std::to_string(c.body.size()) + " " + std::to_string(c.dump));
    }
}

TEST(Frame, TheBufferGrowsToNeedPlusSlackAndIsReused) {
    // Measured from the current capacity, because earlier tests may already have grown the shared
    // buffer; a fixed size might fit and cause no growth.
    const size_t need = MessageBufferCapacity() + 10000;
    ASSERT_TRUE(GrowMessageBuffer(need));
    EXPECT_EQ(MessageBufferCapacity(), need + 1024);
    uint8_t* grown = MessageBuffer();
    // A smaller need keeps both the block and its size: the buffer does not shrink.
    ASSERT_TRUE(GrowMessageBuffer(100));
    EXPECT_EQ(MessageBuffer(), grown);
    EXPECT_EQ(MessageBufferCapacity(), need + 1024);

    alloc_seam_fail_nth(1);
    // The capacity is need + 1024, so need + 2000 exceeds it by 976 and forces an allocation, the
    // one that fails.
    EXPECT_FALSE(GrowMessageBuffer(need + 2000));
    // After a failed growth the old block is gone as well, so a pointer taken from MessageBuffer
    // before the call must not be used again. The next growth starts from nothing.
    EXPECT_EQ(MessageBufferCapacity(), 0u);
    EXPECT_TRUE(GrowMessageBuffer(16));
}

// A secure request frame: k, the key block, n, id, the body encrypted with keyByte.
Bytes secure_request(char order, const Bytes& keyBlock, uint16_t id, const Bytes& body, uint8_t keyByte) {
    // The length is that of the plain body, while the encrypted bytes behind it are padded to the
    // next multiple of 16. An empty body adds nothing at all, not even a block of padding, and an
    // empty key block is written as size 0.
    ByteWriter w(order_of(order));
    w.u16(static_cast<uint16_t>(keyBlock.size()))
        .raw(keyBlock)
        .u32(static_cast<uint32_t>(body.size()))
        .u16(id);
    if (!body.empty())
        w.raw(FakeSession::Encrypt(body, keyByte));
    return w.bytes();
}

TEST_P(FrameOrder, SecureRequestSetsTheKeyBeforeDecryptingItsBody) {
    const char order = GetParam();
    const Bytes body = exec_direct_body(order, 3, "SELECT NAME FROM ITEMS");
    // FakeSession takes the key block itself as the key and encrypts with its first byte, so that
    // byte is passed as keyByte.
    for (const Bytes& keyBlock : {Bytes{0x21}, Bytes{0x22, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10}}) {
        FakeSession s;
        s.input = secure_request(order, keyBlock, 10, body, keyBlock[0]);
        std::unique_ptr<SqlAbstractMessage> m;
        ASSERT_EQ(read(s, order, true, m), SqlAbstractMessage::READ_OK);
        EXPECT_EQ(s.key, keyBlock);
        // The first read always takes 8 bytes, the size of a header without a key block, and the
        // second takes as many bytes as the key block has. With a block of 1 byte the first read
        // already holds the block and part of the length: 2 + 1 + 6 = 9 = 8 + 1. The body of 4 + 2
        // + 22 + 2 = 30 bytes is 32 when encrypted. The key has to be set before the decryption
        // that uses it.
        EXPECT_EQ(s.events,
                  (std::vector<std::string>{"recv 8 1", "recv " + std::to_string(keyBlock.size()) + " 1",
                                            "key", "recv 32 1", "decrypt"}));
        auto* exec = dynamic_cast<ExecDirectMessage*>(m.get());
        ASSERT_NE(exec, nullptr);
        EXPECT_EQ(exec->statementId->value, 3u);
        EXPECT_TRUE(exec->statement->value == "SELECT NAME FROM ITEMS");
    }
}

TEST(Frame, SecureRequestWithoutKeyBlockKeepsTheKey) {
    FakeSession s;
    s.key = {0x42};
    s.input = secure_request('L', {}, 10, exec_direct_body('L', 5, "SELECT 1"), 0x42);
    std::unique_ptr<SqlAbstractMessage> m;
    ASSERT_EQ(read(s, 'L', true, m), SqlAbstractMessage::READ_OK);
    // With a key block size of 0 the first 8 bytes are the complete header, so the body comes next
    // and the key set earlier stays in use.
    EXPECT_EQ(s.events, (std::vector<std::string>{"recv 8 1", "recv 32 1", "decrypt"}));
    EXPECT_EQ(dynamic_cast<ExecDirectMessage&>(*m).statementId->value, 5u);
}

TEST(Frame, SecureRequestsWithoutBodyNeedNoKey) {
    FakeSession s;
    s.input = secure_request('H', {}, 0, {}, 0);
    std::unique_ptr<SqlAbstractMessage> m;
    ASSERT_EQ(read(s, 'H', true, m), SqlAbstractMessage::READ_OK);
    EXPECT_EQ(m->MessageType(), 0);
    // One read and no decryption, so a missing key does not matter here.
    EXPECT_EQ(s.events.size(), 1u);
}

TEST(Frame, SecureRequestFailures) {
    const Bytes body = exec_direct_body('L', 1, "SELECT 1");
    struct Case {
        const char* name;
        Bytes input;
    };
    Bytes wrongPadding = secure_request('L', {0x30}, 10, body, 0x30);
    // The 16-byte body has 16 bytes of padding, each 0x10. Flipping the low four bits turns the
    // last one into 0x1F, or 31 after decryption, which is above the limit of 16.
    wrongPadding.back() ^= 0x0F;
    Bytes cutKey = secure_request('L', {0x30, 1, 2, 3, 4, 5, 6, 7}, 10, body, 0x30);
    // The first read takes 8 bytes and the second asks for the 8 of the key block's size, but only
    // 4 are left.
    cutKey.resize(12);
    // The cases fail at different steps: decrypting without a key, setting the key, checking the
    // padding, and the second read.
    const Case cases[] = {
        {"body before any key", secure_request('L', {}, 10, body, 0x30)},
        {"key block that does not decrypt", secure_request('L', {0xEE, 1}, 10, body, 0xEE)},
        {"wrong padding", wrongPadding},
        {"stream ends inside the key block", cutKey},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeSession s;
        s.input = c.input;
        std::unique_ptr<SqlAbstractMessage> m;
        EXPECT_EQ(read(s, 'L', true, m), SqlAbstractMessage::READ_FAILED);
    }
}

TEST_P(FrameOrder, SecureReplyIsEncryptedInPlaceBehindAnOptionalKeyBlock) {
    const char order = GetParam();
    const ByteOrder bo = order_of(order);
    std::unique_ptr<SqlAbstractMessage> m;
    ASSERT_TRUE(SqlAbstractMessage::CreateObject(0, m));
    auto& alloc = dynamic_cast<AllocStmtMessage&>(*m);
    // Four different bytes, so a wrong byte order shows in the output.
    alloc.statementId->value = 0x01020304;
    // Return code and statement id: 6 payload bytes, 16 on the wire.
    ByteWriter payload(bo);
    payload.u16(0).u32(0x01020304);

    FakeSession s;
    s.key = {0x5A};
    s.publicKeyBlock = {0x01, 0x00, 0xAA, 0xBB, 0xCC};
    ASSERT_TRUE(WriteReplyFrame(s, ClientCodec{order}, true, *m));
    ByteWriter first(bo);
    // The wire holds 2 + 5 + 4 + 16 = 27 bytes. The key block and the length stay readable, and
    // the length gives the 6 plain bytes, from which the receiver works out the padded size.
    first.u16(5).raw({0x01, 0x00, 0xAA, 0xBB, 0xCC}).u32(6).raw(FakeSession::Encrypt(payload.bytes(), 0x5A));
    EXPECT_EQ(s.output, first.bytes());

    // The next reply carries no key block.
    ASSERT_TRUE(WriteReplyFrame(s, ClientCodec{order}, true, *m));
    ByteWriter second(bo);
    second.u16(0).u32(6).raw(FakeSession::Encrypt(payload.bytes(), 0x5A));
    EXPECT_EQ(s.output, second.bytes());
}

TEST(Frame, ReplyFailuresAreReported) {
    std::unique_ptr<SqlAbstractMessage> m;
    ASSERT_TRUE(SqlAbstractMessage::CreateObject(8, m));
    FakeSession noKey; // a secure reply cannot be encrypted before the client sent a key
    EXPECT_FALSE(WriteReplyFrame(noKey, ClientCodec{'L'}, true, *m));
    FakeSession closed;
    // A plain reply needs no key, so the failing send is the only reason for the result.
    closed.sendFails = true;
    EXPECT_FALSE(WriteReplyFrame(closed, ClientCodec{'L'}, false, *m));
}

TEST(Frame, ErrorReplyCarriesItsElementsWithCurrentValues) {
    std::unique_ptr<SqlAbstractMessage> m;
    ASSERT_TRUE(SqlAbstractMessage::CreateObject(9, m));
    auto& error = dynamic_cast<ErrorMessage&>(*m);
    error.SetReturnCode(-1);
    error.sqlstate->value = "S1000";
    error.lineNumber->value = 300;
    FakeSession s;
    ASSERT_TRUE(WriteReplyFrame(s, ClientCodec{'H'}, false, *m));
    ByteWriter w(ByteOrder::Big);
    // The length is 2 for the return code, 7 for the SQLSTATE with its size, and 2 each for the
    // error code, the two empty texts and the line number: 17. Elements that were not set go out
    // with their initial values, here zeros.
    w.u32(17).i16(-1).u16(5).text("S1000").u16(0).u16(0).u16(0).u16(300);
    EXPECT_EQ(s.output, w.bytes());
}

} // namespace
