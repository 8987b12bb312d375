// Opening IMAGE databases on a live zvdbsrv: each failure with its info text, the audit text sent
// once per process, the DBINFO 506 fallback, failed and inconsistent schema answers (altered
// through the DBINFO hook), read-only opens, closing and reopening, and a user's set access.
#include <cstring>
#include <fstream>
#include <string>

#include "dbclient/idb.h"
#include "engine/image/db_call.h"
#include "engine/image/image_live.h"
#include "engine/trace_capture.h"
#include "engine/util/qstatus.h"
#include "engine/vrex.h"

namespace image_test {
namespace {

// Moves on by one character after each hit, so overlapping occurrences count too: "aa" is found
// twice in "aaa".
size_t count_of(const std::string& text, const std::string& part) {
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++n;
    return n;
}

// Opens through the engine's public call, where OpenDirect builds the ImageDb6 itself. Status and
// text are cleared first, so what a test reads afterwards was not left by an earlier call.
int open_db(const std::string& path, int rw_mode = 0, const char* login = nullptr,
            const char* password = nullptr) {
    q_status = 0;
    q_info[0] = '\0';
    return vrex_open_db("IMAGE6", path.c_str(), rw_mode, 0, login, password, nullptr);
}

TEST_F(ImageLive, OpenFailuresSayWhy) {
    ASSERT_TRUE(Start("0x4010"));
    // A database the server does not have.
    EXPECT_EQ(open_db(Path("NOWHERE")), -1);
    EXPECT_EQ(q_status, Q_DBNOTOPEN);
    std::string info = q_info;
    // A find from the end limited to position 0 can match only at the start, so a result of 0
    // means the text begins with the expected prefix. Only the first 40 characters are compared
    // here; the next check looks for the message wherever it stands.
    EXPECT_EQ(info.rfind((Path("NOWHERE") + ": Unable to open database (").substr(0, 40), 0), 0u) << info;
    EXPECT_NE(info.find(": Unable to open database ("), std::string::npos) << info;
    // Credentials the library refuses to take.
    std::string long_user(400, 'u');
    EXPECT_EQ(open_db(Path("ORDERS"), 0, long_user.c_str(), "pw"), -1);
    EXPECT_EQ(q_status, Q_DBNOTOPEN);
    EXPECT_STREQ(q_info, "Unable to establish database authorization");
    // Neither failed open may leave a database behind, so there is not even a first table.
    TableInfo table;
    EXPECT_EQ(vrex_tables(1, &table), -1);
}

TEST_F(ImageLive, OpenRefusesAServerWithoutScans) {
    // The default capabilities of Start without the 0x0010 bit; the server runs, but the open has
    // to be refused.
    ASSERT_TRUE(Start("0x4000"));
    std::string trace;
    {
        engine_test::TraceCapture capture("S1");
        EXPECT_EQ(open_db(Path("ORDERS")), -1);
        trace = capture.text();
    }
    EXPECT_EQ(q_status, Q_DBNOTOPEN);
    EXPECT_STREQ(q_info, "Database lacks SCAN capabilities");
    EXPECT_NE(trace.find("Database does not provide SCAN capabilities"), std::string::npos) << trace;
    TableInfo table;
    EXPECT_EQ(vrex_tables(1, &table), -1);
    EXPECT_EQ(q_status, Q_NOTFOUND);
}

TEST_F(ImageLive, AuditTextGoesOutOncePerProcess) {
    ASSERT_TRUE(Start("0x4110"));
    // State 1 makes the next open submit the audit text; the open then moves the state to 2, and
    // the second open sends nothing.
    image_set_api_state(1);
    vrex_set_audit("app", "catalog-test", 1);
    std::string trace;
    {
        engine_test::TraceCapture capture("E2");
        auto first = OpenDirect("ORDERS");
        auto second = OpenDirect("ORDERS");
        trace = capture.text();
    }
    EXPECT_EQ(image_api_state(), 2);
    EXPECT_EQ(count_of(trace, "Audit: odbc_app{catalog-test}"), 1u) << trace;
    // Counted in the server's log as well as in the engine's trace, so a text traced once but sent
    // twice would fail.
    EXPECT_EQ(count_of(server_.log(), "odbc_app{catalog-test}"), 1u) << server_.log();
}

// One refusal of the audit text: the condition the server answers with, and whether the engine
// writes a trace line about it. Condition -31 is passed over silently, -21 is traced; the open
// succeeds in both cases.
struct RefusalCase {
    const char* condition;
    bool traced;
};

// The audit text reaches a server the process is already connected to when the next open submits
// it; that server refusing it does not stop the open. (A new connection replays the audit list
// itself: its refusal belongs to the client library's open.) Requests 3/20 on the connection: the
// replay of the default record and of the one seeded record, then the engine's.
TEST_F(ImageLive, RefusedAuditIsTolerated) {
    for (RefusalCase c : {RefusalCase{"-31", false}, RefusalCase{"-21", true}}) {
        // Each round has its own server, so the count of requests for the fault starts again.
        vrex_test::ZvdbsrvProcess server;
        // For the first case the fault reads 3/20=cond:-31@3, which refuses the third such
        // request, the engine's own.
        ASSERT_TRUE(server.start(ZVDBSRV_PATH, {"--root", VREX_SOURCE_DIR "/demo", "--capabilities", "0x4110",
                                                "--fault", std::string("3/20=cond:") + c.condition + "@3"}));
        const std::string path = server.address() + "/ORDERS";
        int32_t status[10] = {};
        idb_audit(0, status, 10, "odbc_seed1");
        // State 2 keeps the first open from submitting a text itself, so only the two replayed
        // records are counted before the refused one. Setting state 1 further down lets the second
        // open submit.
        image_set_api_state(2);
        ImageDb6 first;
        ASSERT_EQ(first.Open(path.c_str(), nullptr, nullptr, 0), 0) << q_info;
        image_set_api_state(1);
        vrex_set_audit("app", "refused", 1);
        std::string trace;
        ImageDb6 second;
        {
            engine_test::TraceCapture capture("S1");
            ASSERT_EQ(second.Open(path.c_str(), nullptr, nullptr, 0), 0) << c.condition << ": " << q_info;
            trace = capture.text();
        }
        EXPECT_EQ(second.TableCount(), 5);
        EXPECT_EQ(image_api_state(), 2);
        const std::string line = std::string("Unable to submit audit data, status = ") + c.condition + "/0";
        EXPECT_EQ(trace.find(line) != std::string::npos, c.traced) << c.condition << ":\n" << trace;
        // Both rounds run in one process and TearDown comes only after the last, so the audit text
        // is taken back here.
        vrex_clear_audit();
    }
}

int dbinfo_506_asked = 0;
int dbinfo_502_asked = 0;

// Answers 506 with a refusal without asking the library and passes other modes on, counting the
// 502 requests on their way.
int refuse_506(uint32_t dbid, const void* qualifier, int32_t mode, int32_t* status, void* buffer) {
    if (mode == 506) {
        ++dbinfo_506_asked;
        status[0] = -31;
        return -1;
    }
    if (mode == 502)
        ++dbinfo_502_asked;
    return idb_info(dbid, qualifier, mode, status, buffer);
}

TEST_F(ImageLive, A506RefusalSwitchesEveryLaterIndexTo502) {
    ASSERT_TRUE(StartFixtures());
    // The counters live as long as the process, so they start from zero here.
    dbinfo_506_asked = dbinfo_502_asked = 0;
    image_set_dbinfo_fn(refuse_506);
    auto db = OpenDirect("indexes");
    auto again = OpenDirect("indexes");
    // The first index asks 506, is refused and falls back to 502; the other index and the whole
    // second open go straight to 502. That makes one 506 request and 2 x 2 = 4 of 502.
    EXPECT_EQ(dbinfo_506_asked, 1);
    EXPECT_EQ(dbinfo_502_asked, 4); // two indexes, twice
    EXPECT_EQ(image_index_info_mode(), 0);
    // The short form has no flags and no offsets: BY-CODE now starts at CODE's first byte, and
    // BY-NAME no longer ignores case.
    int parts = TableIdx(*again, "PARTS");
    const TableDesc& t = again->table(parts);
    EXPECT_EQ(t.columns[static_cast<size_t>(FieldIdx(*again, parts, "CODE"))].role, ItemRole_Index);
    EXPECT_EQ(t.columns[static_cast<size_t>(FieldIdx(*again, parts, "NAME"))].role, ItemRole_Index);
    for (const auto& index : again->indexes()) {
        EXPECT_EQ(index->flags, 0);
        EXPECT_EQ(index->segments[0].offset, 0);
    }
}

// The hook's alteration for one test: a mode to refuse or whose answer to change.
int alter_mode = 0;
// Null means that alter_mode is refused; otherwise this function changes the library's answer in
// place.
void (*alter_answer)(void* buffer) = nullptr;
// A copy of the status given with the refusal, from which a test can ask the library for the
// matching text.
int32_t refused_status[10] = {};

// Stands in for the library's call. Other modes pass through untouched, and an answer is altered
// only when the library succeeded, so the buffer then holds a real answer with one fault in it.
int altering(uint32_t dbid, const void* qualifier, int32_t mode, int32_t* status, void* buffer) {
    if (mode == alter_mode && alter_answer == nullptr) {
        status[0] = -21; // as the library reports a qualifier without access
        std::memcpy(refused_status, status, sizeof refused_status);
        return -1;
    }
    int rc = idb_info(dbid, qualifier, mode, status, buffer);
    if (rc == 0 && mode == alter_mode)
        alter_answer(buffer);
    return rc;
}

// Overwrites one 32-bit value at a byte offset of an answer; memcpy makes no demand on the
// buffer's alignment.
void put_int(void* buffer, int offset, int32_t v) {
    std::memcpy(static_cast<char*>(buffer) + offset, &v, 4);
}

TEST_F(ImageLive, AFailingDbinfoIsReportedWithTheLibraryText) {
    ASSERT_TRUE(Start());
    image_set_dbinfo_fn(altering);
    // Both settings must be in place before the open, which is when the hook is called.
    alter_mode = 104;
    alter_answer = nullptr;
    std::string trace;
    {
        engine_test::TraceCapture capture("S0");
        EXPECT_EQ(open_db(Path("ORDERS")), -1);
        trace = capture.text();
    }
    EXPECT_EQ(q_status, Q_FAILED);
    char text[IDB_STATUS_TEXT_AREA];
    int32_t length = 0;
    // The expected text is made from the same status words the engine received, so the test does
    // not depend on the library's wording.
    ASSERT_EQ(idb_status_text(refused_status, text, &length), 0);
    const std::string expected(text, static_cast<size_t>(length));
    EXPECT_EQ(std::string(q_info), expected);
    EXPECT_NE(trace.find("Database operation failed status -21:0 - " + expected), std::string::npos) << trace;
}

// One altered answer: the mode it applies to, the change, and the check text expected in
// parentheses at the end of the message.
struct InconsistentCase {
    const char* name;
    int mode;
    void (*alter)(void* buffer);
    const char* check;
};

// Each case spoils one value of an otherwise real answer. The open must then fail with Q_DBNOTOPEN
// and name the check that caught it, unlike a failed DBINFO call, which gives Q_FAILED and the
// library's text.
TEST_F(ImageLive, InconsistentAnswersFailTheOpenCleanly) {
    // Values lie just outside what is accepted or name something that does not exist: 9 segments
    // where 1 to 8 are allowed, item or index 999, a count of 0. For 504 the count is set to 1
    // first, so that the bad number behind it is looked at.
    const InconsistentCase cases[] = {
        {"no sets", 203, [](void* b) { put_int(b, 0, 0); }, "info203.set_cnt != 0"},
        {"set type", -202, [](void* b) { static_cast<char*>(b)[16] = 'Q'; },
         "Bad SetType returned by info202"},
        {"no set items", 104, [](void* b) { put_int(b, 0, 0); }, "info104.item_cnt != 0"},
        {"unknown item of a set", 104, [](void* b) { put_int(b, 4, 999); }, "info104 item number"},
        {"unknown index of a set", 504, [](void* b) { put_int(b, 0, 1), put_int(b, 4, 999); },
         "i < index_cnt"},
        {"unknown key item", 302, [](void* b) { put_int(b, 0, 999); }, "info302 key item"},
        {"unknown search item", 301, [](void* b) { put_int(b, 8, 999); }, "info301 search item"},
        {"full-text segment item", 512, [](void* b) { put_int(b, 52, 999); }, "info512 segment item"},
        {"full-text segments", 512, [](void* b) { put_int(b, 44, 9); }, "info512.seg_cnt 1-8"},
        {"unknown item type", 102, [](void* b) { static_cast<char*>(b)[16] = 'Q'; },
         "Bad ItemType returned by info102"},
    };
    ASSERT_TRUE(Start());
    image_set_dbinfo_fn(altering);
    for (const InconsistentCase& c : cases) {
        alter_mode = c.mode;
        alter_answer = c.alter;
        EXPECT_EQ(open_db(Path("ORDERS")), -1) << c.name;
        EXPECT_EQ(q_status, Q_DBNOTOPEN) << c.name;
        // The path is cut to 40 characters in the message, so the expected text cuts it the same
        // way.
        EXPECT_EQ(std::string(q_info),
                  Path("ORDERS").substr(0, 40) + ": Inconsistent database schema (" + c.check + ")")
            << c.name;
    }
    // Nothing of the failed opens stays: the next open is the first database.
    image_set_dbinfo_fn(nullptr);
    ASSERT_EQ(open_db(Path("ORDERS")), 0) << q_info;
    TableInfo table;
    // The database has five tables, numbered from 1. A sixth would mean that a failed open had
    // left tables behind.
    EXPECT_EQ(vrex_tables(6, &table), -1);
}

int32_t first_set_mark = 0;

// Changes nothing; it only keeps the first entry of the set list, which follows the 4-byte count
// at the start of the answer.
int record_203(uint32_t dbid, const void* qualifier, int32_t mode, int32_t* status, void* buffer) {
    int rc = idb_info(dbid, qualifier, mode, status, buffer);
    if (rc == 0 && mode == 203)
        std::memcpy(&first_set_mark, static_cast<char*>(buffer) + 4, 4);
    return rc;
}

TEST_F(ImageLive, ReadOnlyOpensAndWritableOpens) {
    ASSERT_TRUE(Start());
    image_set_dbinfo_fn(record_203);
    // The set list marks writable sets negative: only a writing open sees them so.
    auto reader = OpenDirect("ORDERS", 0);
    EXPECT_EQ(first_set_mark, 1);
    auto writer = OpenDirect("ORDERS", 1);
    EXPECT_EQ(first_set_mark, -1);
    // The library gave -1 to the writer, yet the table holds set number 1: the sign is a mark and
    // must not get into the stored number.
    EXPECT_EQ(writer->table(0).setno, 1);
    EXPECT_EQ(writer->TableCount(), reader->TableCount());
}

// Takes one object through open, close and open again. Closing must empty the catalog and set the
// id to -1, and the same object must then be usable for another open.
TEST_F(ImageLive, CloseAndReopen) {
    ASSERT_TRUE(Start());
    auto db = OpenDirect("ORDERS");
    EXPECT_GT(db->dbid(), 0);
    EXPECT_EQ(db->base_name(), "ORDERS");
    EXPECT_EQ(db->directory(), server_.address() + "/");
    EXPECT_STREQ(db->GetName(), "ORDERS");
    EXPECT_TRUE(db->MatchName("ORDERS"));
    EXPECT_FALSE(db->MatchName("orders"));
    EXPECT_EQ(db->Close(), 0);
    EXPECT_EQ(db->dbid(), -1);
    EXPECT_EQ(db->TableCount(), 0);
    EXPECT_EQ(db->FindTable("CUSTOMERS"), -1);
    EXPECT_EQ(db->Close(), 0); // closing a closed database is nothing
    ASSERT_EQ(db->Open(Path("orders").c_str(), nullptr, nullptr, 0), 0) << q_info;
    EXPECT_EQ(db->base_name(), "ORDERS"); // upper-cased
    EXPECT_EQ(db->TableCount(), 5);
    // A new name is upper-cased too. It becomes the owner shown for the tables, while the base
    // name goes on matching.
    db->SetName("shop");
    EXPECT_STREQ(db->GetName(), "SHOP");
    EXPECT_TRUE(db->MatchName("SHOP"));
    EXPECT_TRUE(db->MatchName("ORDERS"));
    TableInfo info;
    ASSERT_EQ(db->GetTableInfo(0, &info), 0);
    EXPECT_STREQ(info.owner, "SHOP");
    // Table indexes here start at 0, so with five tables 4 is the last valid one.
    EXPECT_EQ(db->GetTableInfo(5, &info), -1);
}

TEST_F(ImageLive, AFailingCloseLeavesTheDatabaseOpen) {
    ASSERT_TRUE(Start());
    auto db = OpenDirect("ORDERS");
    int dbid = db->dbid();
    // Stopped while the database is open, so the close request cannot succeed. The object must
    // keep its id and tables instead of looking closed.
    server_.stop();
    q_status = 0;
    EXPECT_EQ(db->Close(), Q_FAILED);
    EXPECT_EQ(q_status, Q_FAILED);
    EXPECT_GT(std::strlen(q_info), 0u);
    EXPECT_EQ(db->dbid(), dbid);
    EXPECT_EQ(db->TableCount(), 5);
}

TEST_F(ImageLive, AUserWithoutAccessToASetDoesNotSeeItsTable) {
    std::string users = server_.dir().file("users");
    // The stream is a temporary, destroyed at the end of this statement, so the file is written
    // and closed before the server is started with it.
    std::ofstream(users) << "GUEST password secret\nCLERK password secret\n";
    ASSERT_TRUE(Start("0x4018", {"--users", users}));
    ASSERT_EQ(open_db(Path("ORDERS"), 0, "GUEST", "secret"), 0) << q_info;
    TableInfo info;
    // GUEST gets four tables numbered 1 to 4 without a gap, so the hidden set takes up no number.
    for (int t = 1; t <= 4; ++t) {
        ASSERT_EQ(vrex_tables(t, &info), 0);
        EXPECT_STRNE(info.name, "ORDERS");
    }
    EXPECT_EQ(vrex_tables(5, &info), -1);
    // CUSTOMERS' path to ORDERS is gone with it.
    ForeignKeyInfo fk;
    EXPECT_EQ(vrex_fkeys(1, 1, &fk), -1);
    EXPECT_EQ(q_status, Q_NOTFOUND);
    // With GUEST's database closed, table 5 below can only come from CLERK's open.
    vrex_close_db();
    ASSERT_EQ(open_db(Path("ORDERS"), 0, "CLERK", "secret"), 0) << q_info;
    EXPECT_EQ(vrex_tables(5, &info), 0);
}

} // namespace
} // namespace image_test
