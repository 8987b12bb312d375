// Every message class through a session whose peer is the test: the request frame it sends and
// the reply it parses; then the exchange's failure kinds on short, cut, oversized and refused
// replies.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "common/tcputil.h"
#include "driver/base/trace.h"
#include "driver/proto/messages.h"
#include "driver/support/trace_file.h"
#include "exchange_fixture.h"
#include "support/env_guard.h"

namespace {

using namespace vrexdrv;
using vrex_test::Bytes;
using vrex_test::hex;
using vrex_test::PeerSession;

// The caller names both the element's place in the list and its type, so a change in a message's
// element order must be followed in the indexes used here.
template <class E> E* req_header(SqlAbstractMessage& m, int16_t i) {
    return SqlAbstractMessage::At<E>(m.requestHeader, i);
}
template <class E> E* req_body(SqlAbstractMessage& m, int16_t i) {
    return SqlAbstractMessage::At<E>(m.requestBody, i);
}
template <class E> E* reply_body(SqlAbstractMessage& m, int16_t i) {
    return SqlAbstractMessage::At<E>(m.replyBody, i);
}

// One row serves several tests. make is a factory because a message keeps the reply it has parsed,
// so each exchange needs a new one. request_body and reply_body hold only what follows the frame's
// own fields: request_frame() adds the length and message number, reply_frame() the length.
struct MessageCase {
    const char* name;
    std::function<std::unique_ptr<SqlAbstractMessage>()> make;
    int number;
    bool has_result_set;
    const char* request_body;
    const char* reply_body;
    std::function<void(SqlAbstractMessage&)> check;
};

// Every message gets statement id 7, even those whose frame carries none. AllocStmt and Disconnect
// still expect an empty body, which shows that the id is sent only where the message has an
// element for it.
template <class M>
std::function<std::unique_ptr<SqlAbstractMessage>()> msg(std::function<void(M&)> fill = {}) {
    return [fill] {
        auto m = std::make_unique<M>();
        m->SetStatementId(7);
        // Calling an empty std::function throws, so rows without a fill step must skip it.
        if (fill)
            fill(*m);
        return m;
    };
}

// Statement id 7 as the request header.
#define ID7 "07 00 00 00 "
// A reply with return code 0 and a result description of one column "C", VARCHAR(9).
#define RC0 "00 00 "
// The first fields are the column count 1, the name length 1 with 43 for "C", and the size 09 00
// 00 00, which one_column() checks.
#define ONE_COLUMN "01 00  01 00 43  09 00 00 00  01 00  00 00  00 00 00 00  00 00  00 00  0c 00  00 00"

void one_column(SqlAbstractMessage& m) {
    auto* d = reply_body<ResultSetDescription>(m, 0);
    ASSERT_NE(d->descriptors, nullptr);
    // Both ASSERT lines leave only this helper, but they do so before First() is used on a missing
    // or empty list.
    ASSERT_EQ(d->descriptors->Count(), 1);
    EXPECT_STREQ(d->descriptors->First()->columnName.Text(), "C");
    EXPECT_EQ(d->descriptors->First()->ColumnSize(), 9u);
}
// For replies that end after the return code, where nothing is left to check.
void nothing(SqlAbstractMessage&) {}

// Text goes out as a two-byte length and its characters without a terminator, so an unset name is
// just 00 00. Rows without a fill step pin down the defaults: SetCursorConcurrency sends 01 00
// though nothing set it. Connect passes "ds " and expects length 2 with 64 73, so the trailing
// blank is dropped before sending.
const MessageCase kMessages[] = {
    {"AllocStmt", msg<AllocStmtMessage>(), 0, false, "", RC0 "2a 00 00 00",
     [](auto& m) { EXPECT_EQ(reply_body<StatementId>(m, 0)->value, 42u); }},
    {"Columns", msg<ODBCColumnsMessage>([](auto& m) { req_body<TableName>(m, 2)->SetValue("T"); }), 4, true,
     ID7 "00 00 00 00 01 00 54 00 00", RC0 ONE_COLUMN, one_column},
    {"Connect", msg<ConnectMessage>([](auto& m) { m.SetLogin("ds ", "u", "pw"); }), 5, false,
     "02 00 64 73 01 00 75 02 00 70 77",
     RC0 "07 00 41 2e 30 34 2e 32 30 08 00 01 00 06 00 0a 00 08 00 08 00 04 00 0a 00 04 00 02 00 06 00 10 00 "
         "01 00",
     [](auto& m) {
         EXPECT_STREQ(reply_body<VersionElement>(m, 0)->value.Text(), "A.04.20");
         // The values follow the version text directly, two bytes each and with no count in front:
         // index 11 is 10 00, which is 16, and one more value comes after it.
         EXPECT_EQ(reply_body<NativeLengthValuesElement>(m, 1)->values[11], 16);
     }},
    {"Disconnect", msg<DisconnectMessage>(), 8, false, "", RC0, nothing},
    {"Error", msg<ErrorMessage>(), 9, false, ID7,
     RC0 "05 00 34 32 53 30 32  a2 03  04 00 67 6f 6e 65  04 00 61 2e 63 63  0c 00",
     [](auto& m) {
         EXPECT_STREQ(reply_body<Sqlstate>(m, 0)->value.Text(), "42S02");
         // a2 03 is 0x03a2, which is 930.
         EXPECT_EQ(reply_body<ErrorCodeElement>(m, 1)->value, 930);
         EXPECT_STREQ(reply_body<ErrorText>(m, 2)->value.Text(), "gone");
         EXPECT_STREQ(reply_body<FileName>(m, 3)->value.Text(), "a.cc");
         EXPECT_EQ(reply_body<LineNumber>(m, 4)->value, 12);
     }},
    {"ExecDirect", msg<ExecDirectMessage>([](auto& m) {
         req_body<StatementElement>(m, 0)->SetValue("select 1");
         auto list = std::make_unique<ParameterDataList>();
         auto p = std::make_unique<ParameterData>();
         // On the wire this becomes parameter number 1, type 4, a one-byte null flag 00, the
         // length 04 00 00 00 and the four data bytes, all after a list count of 1.
         p->Setup(1, 4, "\x05\0\0\0", 4, false);
         // Append takes a raw pointer, so release() gives up ownership here and p must not be used
         // afterwards.
         list->Append(p.release());
         req_body<ParameterDataSet>(m, 1)->SetParameterList(std::move(list));
     }),
     10, true, ID7 "08 00 73 65 6c 65 63 74 20 31  01 00 01 00 04 00 00 04 00 00 00 05 00 00 00",
     RC0 ONE_COLUMN, one_column},
    {"Execute", msg<ExecuteMessage>(), 11, false, ID7 "00 00", RC0, nothing},
    {"Fetch", msg<FetchMessage>([](auto& m) {
         auto* v = req_body<ColumnNumberVectorElement>(m, 0);
         // The vector needs its size before SetAt. The value comes first and the index second:
         // SetAt(2, 0) puts column 2 in front, so the request reads 02 00 for the count, then 02
         // 00 and 01 00.
         v->Resize(2);
         v->SetAt(2, 0);
         v->SetAt(1, 1);
     }),
     13, false, ID7 "02 00 02 00 01 00", RC0 "02 00  02 00 00 01 00 00 00 62  01 00 01 00 00 00 00",
     [](auto& m) {
         // The reply holds two columns: number 2 with null flag 00, length 1 and the byte 62, then
         // number 1 with null flag 01 and length 0. They keep the order sent, not the order of
         // their numbers.
         auto* row = reply_body<FetchDataSet>(m, 0)->row.get();
         ASSERT_NE(row, nullptr);
         ASSERT_EQ(row->Count(), 2);
         EXPECT_EQ(row->First()->columnNumber, 2);
         EXPECT_FALSE(row->First()->nullFlag);
         // Next() continues from the First() call just above, so it reads the second column; the
         // order of these lines matters.
         EXPECT_TRUE(row->Next()->nullFlag);
     }},
    {"ForeignKeys", msg<ForeignKeysMessage>([](auto& m) { req_body<TableName>(m, 5)->SetValue("F"); }), 14,
     true, ID7 "00 00 00 00 00 00 00 00 00 00 01 00 46", RC0 ONE_COLUMN, one_column},
    {"FreeStmt", msg<FreeStmtMessage>([](auto& m) { req_body<FreeOptionElement>(m, 0)->value = 1; }), 15,
     false, ID7 "01 00", RC0, nothing},
    {"GetCursorName", msg<GetCursorNameMessage>(), 16, false, ID7, RC0 "03 00 53 51 4c",
     [](auto& m) { EXPECT_STREQ(reply_body<CursorNameElement>(m, 0)->value.Text(), "SQL"); }},
    {"GetData", msg<GetDataMessage>([](auto& m) { req_body<ColumnNumberElement>(m, 0)->value = 3; }), 17,
     false, ID7 "03 00", RC0 "03 00 00 02 00 00 00 6f 6b",
     [](auto& m) { EXPECT_EQ(reply_body<FetchData>(m, 0)->length, 2u); }},
    {"GetRowNumber", msg<GetRowNumberMessage>(), 18, false, ID7, RC0 "05 00 00 00",
     [](auto& m) { EXPECT_EQ(reply_body<RowNumberElement>(m, 0)->value, 5u); }},
    {"GetTypeInfo", msg<GetTypeInfoMessage>([](auto& m) { req_body<SQLDataTypeElement>(m, 0)->value = 12; }),
     19, true, ID7 "0c 00", RC0 ONE_COLUMN, one_column},
    {"Prepare", msg<PrepareMessage>([](auto& m) { req_body<StatementElement>(m, 0)->SetValue("x"); }), 23,
     true, ID7 "01 00 78", RC0 ONE_COLUMN, one_column},
    {"PrimaryKeys", msg<PrimaryKeysMessage>(), 24, true, ID7 "00 00 00 00 00 00", RC0 ONE_COLUMN, one_column},
    {"RowCount", msg<RowCountMessage>(), 25, false, ID7, RC0 "ff ff ff ff",
     [](auto& m) { EXPECT_EQ(reply_body<NumberOfRowsElement>(m, 0)->value, -1); }},
    {"SetAccessMode",
     msg<SetAccessModeMessage>([](auto& m) { req_header<AccessModeElement>(m, 0)->value = 1; }), 26, false,
     "01 00", RC0, nothing},
    {"SetAutocommit", msg<SetAutocommitMessage>(), 27, false, "00 00", RC0, nothing},
    {"SetCursorConcurrency", msg<SetCursorConcurrencyMessage>(), 28, false, ID7 "01 00", RC0, nothing},
    {"SetCursorName",
     msg<SetCursorNameMessage>([](auto& m) { req_body<CursorNameElement>(m, 0)->SetValue("c"); }), 29, false,
     ID7 "01 00 63", RC0, nothing},
    {"SetCursorType",
     msg<SetCursorTypeMessage>([](auto& m) { req_body<CursorTypeOptionElement>(m, 0)->value = 3; }), 30,
     false, ID7 "03 00", RC0, nothing},
    {"SetMaxLength", msg<SetMaxLengthMessage>([](auto& m) { req_body<MaxLengthElement>(m, 0)->value = 256; }),
     31, false, ID7 "00 01 00 00", RC0, nothing},
    {"SetMaxRows", msg<SetMaxRowsMessage>([](auto& m) { req_body<MaxRowsElement>(m, 0)->value = 10; }), 32,
     false, ID7 "0a 00 00 00", RC0, nothing},
    {"SetNoscanOption", msg<SetNoscanOptionMessage>(), 33, false, ID7 "00 00", RC0, nothing},
    {"SetRetrieveData", msg<SetRetrieveDataMessage>(), 35, false, ID7 "00 00", RC0, nothing},
    {"SetRowsetSize",
     msg<SetRowsetSizeMessage>([](auto& m) { req_body<RowsetSizeElement>(m, 0)->value = 1; }), 36, false,
     ID7 "01 00 00 00", RC0, nothing},
    {"SetTransactionIsolation", msg<SetTransactionIsolationMessage>(), 38, false, "01 00", RC0, nothing},
    {"SetUseBookmarks", msg<SetUseBookmarksMessage>(), 39, false, ID7 "00 00", RC0, nothing},
    {"SpecialColumns", msg<SpecialColumnsMessage>(), 40, true, ID7 "01 00 00 00 00 00 00 00 00 00 00 00",
     RC0 ONE_COLUMN, one_column},
    {"Statistics", msg<StatisticsMessage>([](auto& m) { req_body<IndexTypeElement>(m, 3)->value = 1; }), 41,
     true, ID7 "00 00 00 00 00 00 01 00 00 00", RC0 ONE_COLUMN, one_column},
    {"TablePrivileges", msg<TablePrivilegesMessage>(), 42, true, ID7 "00 00 00 00 00 00", RC0 ONE_COLUMN,
     one_column},
    {"Tables", msg<TablesMessage>([](auto& m) { req_body<TableType>(m, 3)->SetValue("TABLE"); }), 43, true,
     ID7 "00 00 00 00 00 00 05 00 54 41 42 4c 45", RC0 ONE_COLUMN, one_column},
    {"Transact", msg<TransactMessage>([](auto& m) { req_header<TransactionTypeElement>(m, 0)->value = 1; }),
     44, false, "01 00", RC0, nothing},
    {"SetProp", msg<SetPropMessage>([](auto& m) {
         req_body<PropName>(m, 0)->SetValue("TmpDsn_New");
         req_body<PropValue>(m, 1)->SetValue("[d][u][p][a]");
     }),
     46, false, ID7 "0a 00 54 6d 70 44 73 6e 5f 4e 65 77 0c 00 5b 64 5d 5b 75 5d 5b 70 5d 5b 61 5d", RC0,
     nothing},
    {"BulkFetch", msg<BulkFetchMessage>(), 47, false, ID7,
     RC0 "64 00 02 00  01 00 01 00 00 00 00 00 00  00 00",
     [](auto& m) {
         auto* bulk = reply_body<FetchDataBulk>(m, 0);
         // This 100 is a field inside the body (64 00). The exchange's own return code is still 0,
         // as RC0 in front of it says.
         EXPECT_EQ(bulk->contStatus, 100);
         ASSERT_NE(bulk->rows, nullptr);
         // The first row has one column: number 1, null flag 00 and length 0. The second row is a
         // bare column count of 0 and still counts as a row.
         EXPECT_EQ(bulk->rows->Count(), 2);
     }},
};

class MessageWire : public testing::TestWithParam<MessageCase> {
  protected:
    void SetUp() override {
        // A skip in SetUp also keeps the test body from running, so the parameterised tests need
        // no check of their own.
        if (!vrex_test::kLittleHost)
            GTEST_SKIP() << "bytes written for a little-endian host";
    }
};

TEST_P(MessageWire, RequestFrameAndReply) {
    const MessageCase& c = GetParam();
    PeerSession peer;
    auto m = c.make();
    EXPECT_EQ(m->MessageType(), c.number);
    EXPECT_EQ(m->HasResultSet(), c.has_result_set);
    // The reply must be in the socket first: Execute runs on this same thread and would otherwise
    // wait for bytes that nobody is left to write.
    peer.send(vrex_test::reply_frame(hex(c.reply_body)));
    // Starts at -1 so that the check below passes only if Execute itself stored the kind.
    int32_t kind = -1;
    EXPECT_EQ(m->Execute(kind, peer.session()), 0);
    EXPECT_EQ(kind, FK_REPLY);
    EXPECT_EQ(vrex_test::to_hex(peer.received()),
              vrex_test::to_hex(vrex_test::request_frame(c.number, hex(c.request_body))));
    // Runs after Execute because it reads the reply elements which that call filled in.
    c.check(*m);
}

// A frame of length 0 lacks even a return code, yet it counts as a reply with code 0. This differs
// from a body of 00 00 alone, which is short for a message that expects more elements.
TEST_P(MessageWire, EmptyReplyKeepsDefaults) {
    PeerSession peer;
    auto m = GetParam().make();
    peer.send(hex("00 00 00 00"));
    int32_t kind = -1;
    EXPECT_EQ(m->Execute(kind, peer.session()), 0);
    EXPECT_EQ(kind, FK_REPLY);
    EXPECT_EQ(m->bodyLength, 0);
}

// The row's name becomes part of the test's name, so each must be unique and use only letters,
// digits and underscores, as GoogleTest requires.
INSTANTIATE_TEST_SUITE_P(Driver, MessageWire, testing::ValuesIn(kMessages),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(MessageReply, CutBeforeTheBodyIsShortUnlessRefused) {
    if (!vrex_test::kLittleHost)
        GTEST_SKIP();
    for (const MessageCase& c : kMessages) {
        // The std::string makes this compare the characters; two plain literals would compare
        // addresses. Rows whose reply is only the return code are complete after two bytes and
        // cannot be cut short here.
        if (c.reply_body == std::string(RC0))
            continue; // no reply body to miss
        // Return codes 0, 100 and -1, each with nothing behind it.
        for (const char* rc : {"00 00", "64 00", "ff ff"}) {
            PeerSession peer;
            auto m = c.make();
            peer.send(vrex_test::reply_frame(hex(rc)));
            int32_t kind = -1;
            EXPECT_EQ(m->Execute(kind, peer.session()), -1) << c.name << " " << rc;
            // With 0 or 100 the elements are still due, so the end of the body is a short reply
            // and Execute gives -1 in place of the server's code. With -1 no element is expected,
            // so the same two bytes are a full reply.
            const bool refused = std::string(rc) == "ff ff";
            EXPECT_EQ(kind, refused ? FK_REPLY : FK_SHORT_REPLY) << c.name << " " << rc;
        }
    }
}

TEST(MessageFrame, NoElementsIsSixBytes) {
    PeerSession peer;
    AllocStmtMessage m;
    peer.send(hex("00 00 00 00"));
    int32_t kind = -1;
    ASSERT_EQ(m.Execute(kind, peer.session()), 0);
    // Four bytes of length 0 and two of message number 0. All are zero, so this check holds for
    // either byte order.
    EXPECT_EQ(vrex_test::to_hex(peer.received()), "00 00 00 00 00 00");
}

TEST(MessageFrame, RefusalKeepsReplyDefaultsAndSkipsTheBody) {
    PeerSession peer;
    ExecDirectMessage m;
    // A complete column description follows the refusal code. The null descriptors below show that
    // it was not decoded, not merely that it was absent.
    peer.send(vrex_test::reply_frame(hex("ff ff " ONE_COLUMN)));
    int32_t kind = -1;
    EXPECT_EQ(m.Execute(kind, peer.session()), -1);
    EXPECT_EQ(kind, FK_REPLY);
    EXPECT_EQ(SqlAbstractMessage::At<ResultSetDescription>(m.replyBody, 0)->descriptors, nullptr);
}

TEST(MessageFrame, NoDataStillDecodesTheRow) {
    PeerSession peer;
    FetchMessage m;
    // Return code 100, then a column count of 0. The row object is still made, only without
    // columns, so a caller sees an empty row and not a null one.
    peer.send(vrex_test::reply_frame(hex("64 00 00 00")));
    int32_t kind = -1;
    EXPECT_EQ(m.Execute(kind, peer.session()), 100);
    ASSERT_NE(SqlAbstractMessage::At<FetchDataSet>(m.replyBody, 0)->row, nullptr);
}

TEST(MessageFrame, ElementRunningPastTheBodyIsShortAndTrailingBytesIgnored) {
    {
        PeerSession peer;
        GetCursorNameMessage m;
        // The name announces nine characters but the body ends after two. The frame itself is
        // whole, so the kind is FK_SHORT_REPLY and not FK_COMMUNICATION.
        peer.send(vrex_test::reply_frame(hex("00 00 09 00 61 62")));
        int32_t kind = -1;
        EXPECT_EQ(m.Execute(kind, peer.session()), -1);
        EXPECT_EQ(kind, FK_SHORT_REPLY);
    }
    {
        PeerSession peer;
        GetCursorNameMessage m;
        // The name needs one character; the two ee bytes behind it lie within the frame's length
        // and are ignored.
        peer.send(vrex_test::reply_frame(hex("00 00 01 00 61 ee ee")));
        int32_t kind = -1;
        EXPECT_EQ(m.Execute(kind, peer.session()), 0);
        EXPECT_STREQ(SqlAbstractMessage::At<CursorNameElement>(m.replyBody, 0)->value.Text(), "a");
    }
}

TEST(MessageFrame, BodyLengthOutOfRangeEndsTheExchangeBeforeAllocating) {
    // Read as signed little-endian numbers these are -1, 0x10000001 (268435457) and the lowest
    // 32-bit value, so both negative and far too large lengths are covered.
    for (const char* length : {"ff ff ff ff", "01 00 00 10", "00 00 00 80"}) {
        vrex_test::DriverTrace trace("N0");
        PeerSession peer;
        RowCountMessage m;
        // Only the length is sent. Execute must refuse on these four bytes alone, since a wait for
        // the body would hang on a peer that is still open.
        peer.send(hex(length));
        int32_t kind = -1;
        EXPECT_EQ(m.Execute(kind, peer.session()), -1);
        EXPECT_EQ(kind, FK_COMMUNICATION) << length;
        // One mebibyte is far below the 256 MiB of the middle case, so a buffer grown to the
        // announced length would fail here.
        EXPECT_LT(peer.session().bufferSize, 1 << 20) << "no buffer for the announced length";
        EXPECT_NE(trace.text().find("received invalid body length"), std::string::npos) << trace.text();
    }
}

TEST(MessageFrame, PeerClosingEndsTheExchangeWithTheCommunicationKind) {
    // The stream ends before the length, halfway through it, and then after two of eight announced
    // body bytes. An unfinished frame is a communication failure, unlike a finished frame whose
    // elements run out.
    for (const char* sent : {"", "08 00", "08 00 00 00 00 00"}) {
        PeerSession peer;
        RowCountMessage m;
        peer.send(hex(sent));
        // Ends only the peer's writing, so the request still goes out and the failure comes from
        // reading the reply.
        peer.close_peer();
        int32_t kind = -1;
        EXPECT_EQ(m.Execute(kind, peer.session()), -1);
        EXPECT_EQ(kind, FK_COMMUNICATION) << sent;
    }
}

TEST(MessageFrame, IncompleteMessageIsNeverSent) {
    PeerSession peer;
    RowCountMessage m;
    // Set by hand to stand for a constructor that ran out of memory. Execute has to look at the
    // flag before it writes, as the empty received() below confirms.
    m.constructionFailed = true;
    int32_t kind = -1;
    EXPECT_EQ(m.Execute(kind, peer.session()), -1);
    EXPECT_EQ(kind, FK_MEMORY);
    EXPECT_TRUE(peer.received().empty());
}

TEST(MessageFrame, ConstructorStopsAtTheFirstElementItCannotMake) {
    // Each round refuses a later allocation: with n = 1 no element is made, with n = 3 the first
    // two are in place and the third is missing.
    for (uint32_t n = 1; n <= 4; ++n) {
        alloc_seam_fail_nth(n);
        ErrorMessage m;
        // Reset straight after the construction, before the checks below do any work of their own.
        alloc_seam_fail_nth(0);
        EXPECT_TRUE(m.constructionFailed) << n;
        // The count runs across three element lists, because the failing element may belong to the
        // request header, the reply header or the reply body.
        EXPECT_EQ(m.requestHeader.Count() + m.replyHeader.Count() + m.replyBody.Count(),
                  static_cast<int32_t>(n - 1));
    }
}

// Points the TCP layer's lines (the frame dumps) at the driver's trace while the test runs.
class NetLines {
  public:
    // The environment is set before dbg_init() is called, and env_ holds the changes for as long
    // as the object lives.
    NetLines() {
        env_.set("VREX_LOG_FLAGS", "");
        env_.set("VREX_LOG_FILE", "/dev/null");
        vrexdrv::dbg_init();
    }
    // The sink is removed in the destructor's body, which runs before env_ is destroyed.
    ~NetLines() { net_set_trace_sink(nullptr); }

  private:
    vrex_test::EnvGuard env_;
};

TEST(MessageSecrets, LoginRequestIsNeitherDumpedNorLeftInTheBuffer) {
    NetLines net;
    vrex_test::DriverTrace trace("*9");
    PeerSession peer;
    {
        ConnectMessage m;
        ASSERT_EQ(m.SetLogin("dsn", "user", "Pa55-word"), 1);
        // The login is refused, so the check of the buffer also covers an exchange that ends
        // without a session being granted.
        peer.send(vrex_test::reply_frame(hex("ff ff")));
        int32_t kind = -1;
        m.Execute(kind, peer.session());
        EXPECT_EQ(kind, FK_REPLY);
        const auto* buffer = peer.session().buffer.get();
        // Takes the whole buffer by its size, not just the last frame, so bytes left over from the
        // request behind the short reply are searched too. The explicit length also carries the
        // search past zero bytes.
        const std::string held(reinterpret_cast<const char*>(buffer), peer.session().bufferSize);
        EXPECT_EQ(held.find("Pa55"), std::string::npos);
    }
    {
        SetPropMessage m;
        // The property value carries the password in its third pair of brackets, so this message
        // needs the same treatment as the login.
        req_body<PropValue>(m, 1)->SetValue("[db][u][Pa55-word][a]");
        peer.send(vrex_test::reply_frame(hex("00 00")));
        int32_t kind = -1;
        m.Execute(kind, peer.session());
    }
    // Confirms that requests really went out; without this the searches of the trace could pass
    // because nothing had been sent.
    EXPECT_NE(peer.received().size(), 0u);
    EXPECT_EQ(trace.text().find("Pa55"), std::string::npos) << trace.text();
    // These are the same four characters as hex byte values, the form a frame dump prints, which
    // the plain text search above would miss.
    EXPECT_EQ(trace.text().find("50 61 35 35"), std::string::npos) << trace.text();
}

// The counterpart of the test above: it shows that frame dumps do reach the trace, so a missing
// password there is not just a missing dump.
TEST(MessageSecrets, OtherRequestsAreDumpedAtN3) {
    NetLines net;
    vrex_test::DriverTrace trace("N3");
    PeerSession peer;
    PrepareMessage m;
    req_body<StatementElement>(m, 0)->SetValue("SELECT");
    // A refusal is enough, since only the dump of the request matters here.
    peer.send(vrex_test::reply_frame(hex("ff ff")));
    int32_t kind = -1;
    m.Execute(kind, peer.session());
    // The hex for "SELE", the first four letters of the statement text.
    EXPECT_NE(trace.text().find("53 45 4c 45"), std::string::npos) << trace.text();
}

} // namespace
