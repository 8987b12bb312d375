// The message classes: each id's element lists in wire order, requests of every class written out
// field by field and decoded in both byte orders, the factory's refusals and its allocation
// failures, the trace names, and the queueing of the pending error.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "common/alloc_seam.h"
#include "odbcproto/ids.h"
#include "server/message/fake_session.h"
#include "server/proto/cql_error.h"
#include "server/proto/message_frame.h"
#include "server/session/error_data.h"
#include "support/bytes.h"
#include "support/trace_capture.h"

namespace {

using namespace odbcproto;
using server_test::FakeSession;
using vrex_test::ByteOrder;
using vrex_test::Bytes;
using vrex_test::ByteWriter;
using vrex_test::TraceCapture;

// Element type ids only, in wire order: a request body is head followed directly by body. An empty
// list means that the part has no elements.
struct ClassCase {
    int id;
    std::vector<int> head;
    std::vector<int> body;
    std::vector<int> reply; // after the return code
};

const int SID = ELEM_STATEMENT_ID;
const int QUAL = ELEM_TABLE_QUALIFIER;
const int OWN = ELEM_TABLE_OWNER;
const int TAB = ELEM_TABLE_NAME;
const int RSD = ELEM_RESULT_SET_DESCRIPTION;

// The table is built on the first call and shared by the tests. Its size is also the expected
// number of ids the factory can make, so a new message class needs a row here. A type may occur
// twice in a row, as in MSG_FOREIGN_KEYS, where only the position tells the two tables apart.
const std::vector<ClassCase>& classes() {
    static const std::vector<ClassCase> cases = {
        {MSG_ALLOC_STMT, {}, {}, {SID}},
        {MSG_COLUMNS, {SID}, {QUAL, OWN, TAB, ELEM_COLUMN_NAME}, {RSD}},
        {MSG_CONNECT,
         {ELEM_DATA_SOURCE, ELEM_USER_NAME, ELEM_PASSWORD},
         {},
         {ELEM_VERSION, ELEM_NATIVE_LENGTH_VALUES}},
        {MSG_DISCONNECT, {}, {}, {}},
        {MSG_ERROR,
         {SID},
         {},
         {ELEM_SQLSTATE, ELEM_ERROR_CODE, ELEM_ERROR_TEXT, ELEM_FILE_NAME, ELEM_LINE_NUMBER}},
        {MSG_EXEC_DIRECT, {SID}, {ELEM_STATEMENT, ELEM_PARAMETER_DATA_SET}, {RSD}},
        {MSG_EXECUTE, {SID}, {ELEM_PARAMETER_DATA_SET}, {}},
        {MSG_FETCH, {SID}, {ELEM_COLUMN_NUMBER_VECTOR}, {}},
        {MSG_FOREIGN_KEYS, {SID}, {QUAL, OWN, TAB, QUAL, OWN, TAB}, {RSD}},
        {MSG_FREE_STMT, {SID}, {ELEM_FREE_OPTION}, {}},
        {MSG_GET_CURSOR_NAME, {SID}, {}, {ELEM_CURSOR_NAME}},
        {MSG_GET_DATA, {SID}, {ELEM_COLUMN_NUMBER}, {ELEM_FETCH_DATA}},
        {MSG_GET_ROW_NUMBER, {SID}, {}, {ELEM_ROW_NUMBER}},
        {MSG_GET_TYPE_INFO, {SID}, {ELEM_SQL_DATA_TYPE}, {RSD}},
        {MSG_PREPARE, {SID}, {ELEM_STATEMENT}, {RSD, ELEM_NUMBER_OF_PARAMETERS}},
        {MSG_PRIMARY_KEYS, {SID}, {QUAL, OWN, TAB}, {RSD}},
        {MSG_ROW_COUNT, {SID}, {}, {ELEM_NUMBER_OF_ROWS}},
        {MSG_SET_ACCESS_MODE, {ELEM_ACCESS_MODE}, {}, {}},
        {MSG_SET_AUTOCOMMIT, {ELEM_AUTOCOMMIT_MODE}, {}, {}},
        {MSG_SET_CURSOR_CONCURRENCY, {SID}, {ELEM_CONCURRENCY_OPTION}, {}},
        {MSG_SET_CURSOR_NAME, {SID}, {ELEM_CURSOR_NAME}, {}},
        {MSG_SET_CURSOR_TYPE, {SID}, {ELEM_CURSOR_TYPE_OPTION}, {}},
        {MSG_SET_MAX_LENGTH, {SID}, {ELEM_MAX_LENGTH}, {}},
        {MSG_SET_MAX_ROWS, {SID}, {ELEM_MAX_ROWS}, {}},
        {MSG_SET_NOSCAN_OPTION, {SID}, {ELEM_NOSCAN_OPTION}, {}},
        {MSG_SET_RETRIEVE_DATA, {SID}, {ELEM_RETRIEVE_DATA_OPTION}, {}},
        {MSG_SET_ROWSET_SIZE, {SID}, {ELEM_ROWSET_SIZE}, {}},
        {MSG_SET_TRANSACTION_ISOLATION, {ELEM_TRANSACTION_ISOLATION_LEVEL}, {}, {}},
        {MSG_SET_USE_BOOKMARKS, {SID}, {ELEM_BOOKMARK_USE_OPTION}, {}},
        {MSG_SPECIAL_COLUMNS,
         {SID},
         {ELEM_SPECIAL_COLUMN_TYPE, QUAL, OWN, TAB, ELEM_SPECIAL_COLUMN_SCOPE, ELEM_NULLABILITY},
         {RSD}},
        {MSG_STATISTICS, {SID}, {QUAL, OWN, TAB, ELEM_INDEX_TYPE, ELEM_ACCURACY}, {RSD}},
        {MSG_TABLE_PRIVILEGES, {SID}, {QUAL, OWN, TAB}, {RSD}},
        {MSG_TABLES, {SID}, {QUAL, OWN, TAB, ELEM_TABLE_TYPE}, {RSD}},
        {MSG_TRANSACT, {ELEM_TRANSACTION_TYPE}, {}, {}},
        {MSG_GET_PROP, {SID}, {ELEM_PROP_NAME}, {ELEM_PROP_VALUE}},
        {MSG_SET_PROP, {SID}, {ELEM_PROP_NAME, ELEM_PROP_VALUE}, {}},
        {MSG_BULK_FETCH, {SID}, {}, {}},
    };
    return cases;
}

// First and Next move a position held in the list itself, so a list can take only one walk at a
// time.
std::vector<int> types_of(AbstractElementList& list) {
    std::vector<int> out;
    for (AbstractElement* e = list.First(); e; e = list.Next())
        out.push_back(e->ElementType());
    return out;
}

// One element as the driver writes it, its value made from its position so that elements taken in
// the wrong order decode to other values.
void write_element(ByteWriter& w, int type, int position) {
    const std::string text = "v" + std::to_string(position);
    switch (type) {
    case ELEM_STATEMENT_ID:
    case ELEM_MAX_LENGTH:
    case ELEM_MAX_ROWS:
    case ELEM_ROWSET_SIZE:
        // Position 2 gives 0x00020007: the two halves differ, so swapped halves or a wrong byte
        // order show up in the value.
        w.u32(0x10000u * static_cast<uint32_t>(position) + 7);
        return;
    case ELEM_PARAMETER_DATA_SET:
        // Fifteen bytes, of which only the last four carry the position; the fields ahead of them
        // are the same for each message.
        w.u16(1).u16(1).i16(4).u8(0).u32(4).u32(static_cast<uint32_t>(position));
        return;
    case ELEM_COLUMN_NUMBER_VECTOR:
        // The count 2 is followed by two column numbers, the position and 1.
        w.u16(2).i16(static_cast<int16_t>(position)).i16(1);
        return;
    case ELEM_TABLE_QUALIFIER:
    case ELEM_TABLE_OWNER:
    case ELEM_TABLE_NAME:
    case ELEM_TABLE_TYPE:
    case ELEM_COLUMN_NAME:
    case ELEM_STATEMENT:
    case ELEM_CURSOR_NAME:
    case ELEM_DATA_SOURCE:
    case ELEM_USER_NAME:
    case ELEM_PASSWORD:
    case ELEM_PROP_NAME:
    case ELEM_PROP_VALUE:
        // The length goes first as 16 bits and counts the bytes of the text alone: position 3 is
        // written as 2, then "v3".
        w.u16(static_cast<uint16_t>(text.size())).text(text);
        return;
    default: // the 16-bit options and numbers
        // Adding 1 keeps the value from being 0 at the first position, where it could not be told
        // from a field left at zero. An element type of another width needs a case of its own
        // above, or it would be written here with two bytes and shift what follows.
        w.u16(static_cast<uint16_t>(position + 1));
        return;
    }
}

// The decoded elements written back by the server's own encoders.
Bytes encode_list(AbstractElementList& list, const ClientCodec& codec) {
    // The first walk adds up the sizes and the second one writes, with PutElement moving cur
    // forward and checking it against the end. A size that is too large leaves zero bytes at the
    // end of the result, so the comparison with the original body fails as well.
    size_t n = 0;
    for (AbstractElement* e = list.First(); e; e = list.Next())
        n += e->ElementSize();
    Bytes out(n);
    uint8_t* cur = out.data();
    for (AbstractElement* e = list.First(); e; e = list.Next())
        EXPECT_TRUE(e->PutElement(cur, out.data() + out.size(), codec));
    return out;
}

TEST(MessageClasses, EveryIdWithAClassHasItsElementListsInWireOrder) {
    for (const ClassCase& c : classes()) {
        SCOPED_TRACE(MessageName(c.id));
        std::unique_ptr<SqlAbstractMessage> m;
        // An ASSERT, because the checks that follow go through the pointer.
        ASSERT_TRUE(SqlAbstractMessage::CreateObject(c.id, m));
        EXPECT_EQ(m->MessageType(), c.id);
        EXPECT_EQ(types_of(m->requestHead), c.head);
        EXPECT_EQ(types_of(m->requestBody), c.body);
        EXPECT_EQ(types_of(m->replyStatus), std::vector<int>{ELEM_RETURN_CODE});
        EXPECT_EQ(types_of(m->replyData), c.reply);
        // The two classes that are not traceable are those whose requests can carry a password.
        EXPECT_EQ(m->IsTraceable(), c.id != MSG_CONNECT && c.id != MSG_SET_PROP);
        EXPECT_EQ(std::string(SqlAbstractMessage::HandlerName(c.id)).find("Message::ServerExecute") !=
                      std::string::npos,
                  true);
    }
    // The factory knows exactly these ids.
    size_t made = 0;
    // The id is a 16-bit field in the frame, so this range covers each value a client can send.
    for (int id = 0; id <= 0xFFFF; ++id) {
        std::unique_ptr<SqlAbstractMessage> m;
        const bool ok = SqlAbstractMessage::CreateObject(id, m);
        EXPECT_EQ(ok, MessageHasClass(id)) << id;
        made += ok;
    }
    // The loop above only shows that CreateObject and MessageHasClass agree. The count ties both
    // to the table, so a class without a row, or a row without a class, is noticed.
    EXPECT_EQ(made, classes().size());
}

TEST(MessageClasses, RequestsOfEveryClassDecodeInBothOrders) {
    for (char order : {'L', 'H'}) {
        const ByteOrder bo = order == 'L' ? ByteOrder::Little : ByteOrder::Big;
        const ClientCodec codec{order};
        for (const ClassCase& c : classes()) {
            SCOPED_TRACE(std::string(1, order) + " " + MessageName(c.id));
            ByteWriter body(bo);
            // The position runs on from head to body, so no two text elements of a request are
            // alike: for MSG_COLUMNS the statement id is 7 and the names are "v1" to "v4".
            int position = 0;
            for (int type : c.head)
                write_element(body, type, position++);
            for (int type : c.body)
                write_element(body, type, position++);
            ByteWriter frame(bo);
            // The length counts the body only, not the two bytes of the id.
            frame.u32(static_cast<uint32_t>(body.size())).u16(static_cast<uint16_t>(c.id)).raw(body.bytes());
            FakeSession s;
            s.input = frame.bytes();
            std::unique_ptr<SqlAbstractMessage> m;
            ASSERT_EQ(ReadRequestFrame(s, codec, false, m), SqlAbstractMessage::READ_OK);
            ASSERT_EQ(m->MessageType(), c.id);
            // Encoding the decoded elements again compares all values without naming the members
            // of each class: a field that is dropped or cut short changes the bytes. The order of
            // the elements is held by the list test above, since a wrong order on both ways would
            // give the same bytes here.
            Bytes again = encode_list(m->requestHead, codec);
            const Bytes rest = encode_list(m->requestBody, codec);
            again.insert(again.end(), rest.begin(), rest.end());
            EXPECT_EQ(again, body.bytes());

            // Its reply with the initial values: n, then the return code 0 and the data.
            FakeSession out;
            ASSERT_TRUE(WriteReplyFrame(out, codec, false, *m));
            // Four bytes of length and two of return code are the shortest reply, and the loads
            // below need them to be there.
            ASSERT_GE(out.output.size(), 6u);
            // The reply's length leaves out its own four bytes but counts the return code: a
            // disconnect reply is 6 bytes long and announces 2.
            EXPECT_EQ(vrex_test::load32(out.output, 0, bo), out.output.size() - 4);
            EXPECT_EQ(vrex_test::load16(out.output, 4, bo), 0);
            EXPECT_EQ(m->replySize, out.output.size() - 4);
        }
    }
}

TEST(MessageClasses, FactoryLogsEveryOutcome) {
    {
        TraceCapture trace("P2");
        std::unique_ptr<SqlAbstractMessage> m;
        ASSERT_TRUE(SqlAbstractMessage::CreateObject(MSG_TABLES, m));
        EXPECT_TRUE(trace.contains("SqlAbstractMessage::CreateObject(): 'tables'")) << trace.text();
    }
    // Each allocation of a Tables message (the object, its return code and its seven elements)
    // failing in turn makes the factory fail and log it.
    for (uint32_t nth = 1; nth <= 8; ++nth) {
        SCOPED_TRACE(nth);
        TraceCapture trace("P0");
        std::unique_ptr<SqlAbstractMessage> m;
        // Armed directly before the call and disarmed with 0 directly after it, so the failure
        // falls inside the factory and not in the checks that follow.
        alloc_seam_fail_nth(nth);
        EXPECT_FALSE(SqlAbstractMessage::CreateObject(MSG_TABLES, m));
        alloc_seam_fail_nth(0);
        // A message that is only partly built must not reach the caller.
        EXPECT_EQ(m, nullptr);
        EXPECT_TRUE(trace.contains("SqlAbstractMessage::CreateObject(): 'new tables' failed"))
            << trace.text();
    }
}

TEST(MessageClasses, MessageNameJoinsTheAffixesInOneBuffer) {
    EXPECT_STREQ(SqlAbstractMessage::MessageName(MSG_EXTENDED_FETCH, "<", ">"), "<extendedFetch>");
    EXPECT_STREQ(SqlAbstractMessage::MessageName(MSG_FETCH, nullptr, nullptr), "fetch");
    // An id without a name still gets its affixes. The pointer is kept to show below that the next
    // call writes into the same buffer, so a caller has to use or copy one name before asking for
    // another.
    const char* first = SqlAbstractMessage::MessageName(200, "id ", nullptr);
    EXPECT_STREQ(first, "id <unknown>");
    EXPECT_EQ(SqlAbstractMessage::MessageName(MSG_TRANSACT, nullptr, "!"), first);
    EXPECT_STREQ(first, "transact!");
}

TEST(MessageClasses, QueueErrorQueuesOnlyAPendingError) {
    CqlError& pending = CqlError::Pending();
    // The pending error is one shared object, so whatever an earlier test left in it is cleared
    // first.
    pending.ClearCode();
    ErrorDataList list;
    // Having nothing to queue counts as success and leaves the list as it was.
    EXPECT_TRUE(QueueError(list));
    EXPECT_EQ(list.ListSize(), 0u);

    pending.SetMessage("42000", "syntax error", "/build/src/server/x.cpp", 77);
    // The entry for the list cannot be allocated. QueueError then has to return false and leave
    // the error pending, or it would be lost; the second call further down queues the same error.
    alloc_seam_fail_nth(1);
    EXPECT_FALSE(QueueError(list));
    alloc_seam_fail_nth(0);
    EXPECT_EQ(list.ListSize(), 0u);
    EXPECT_EQ(pending.Code(), ErrorConstants::ERR_OWN_MESSAGE); // still pending

    EXPECT_TRUE(QueueError(list));
    ASSERT_EQ(list.ListSize(), 1u);
    ErrorData* e = list.First();
    EXPECT_EQ(e->Code(), ErrorConstants::ERR_OWN_MESSAGE);
    EXPECT_TRUE(e->Sqlstate() == "42000");
    EXPECT_TRUE(e->Text() == "syntax error");
    EXPECT_TRUE(e->File() == "/build/src/server/x.cpp");
    EXPECT_EQ(e->Line(), 77);
    // Queueing moves the error and does not copy it: code 0 means that nothing is pending. Were
    // the code left set, the next call would queue the same error again.
    EXPECT_EQ(pending.Code(), 0);
    // The next error can be recorded and queues behind the first.
    pending.Set(ErrorConstants::ERR_CURSOR_STATE, "f.cpp", 1);
    EXPECT_TRUE(QueueError(list));
    ASSERT_EQ(list.ListSize(), 2u);
    EXPECT_EQ(list.Last()->Code(), ErrorConstants::ERR_CURSOR_STATE);
    // Nothing is pending any more, so the list stays at two.
    EXPECT_TRUE(QueueError(list));
    EXPECT_EQ(list.ListSize(), 2u);
}

} // namespace
