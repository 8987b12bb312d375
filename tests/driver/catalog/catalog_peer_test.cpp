// Catalog calls against the scripted peer: the exact request of each, the "%" rule of SQLTables,
// trailing blanks, the server-version gates, the functions the driver refuses, and what becomes of
// the statement's result description.
#include <gtest/gtest.h>

#include <sqlext.h>

#include <functional>
#include <string>

#include "common/alloc_seam.h"
#include "driver/catalog/catalog_entry.h"
#include "driver/connect/login_bytes.h"
#include "driver/stmt/stmt_peer.h"
#include "driver/support/trace_file.h"

namespace {

using namespace vrexdrv;
using namespace vrex_test::script;

// Runs the driver's catalog functions against a scripted peer and compares the requests byte for
// byte. A test first scripts the login with a server version, the statement allocation and the
// expected requests with their replies; then it calls Go, allocates the statement, makes the calls
// and ends with Done. Replies carry a description of n columns, and the statement's column count
// shows which description it holds. Calls refused by the driver have no scripted request. These
// constants are the message numbers that open the requests.
constexpr uint16_t kColumns = 4, kForeignKeys = 14, kGetTypeInfo = 19, kPrimaryKeys = 24,
                   kSpecialColumns = 40, kStatistics = 41, kTablePrivileges = 42, kTables = 43, kError = 9;
// The statement id given out in the scripted allocation; the requests for that statement must
// carry it ahead of their body.
constexpr uint32_t kId = 7;

// Only changes the pointer type; null stays null, so tests can pass missing arguments through it.
const SQLCHAR* T(const char* text) {
    return reinterpret_cast<const SQLCHAR*>(text);
}

// Encodes the texts one after another in the order given, which is the order the request must
// have.
Bytes Strs(std::initializer_list<std::string> texts) {
    ByteWriter w;
    for (const std::string& t : texts)
        w.raw(Str(t));
    return w.bytes();
}

// One signed 16-bit number, as used for the option and type codes in a request.
Bytes Code(int16_t v) {
    return ByteWriter().i16(v).bytes();
}

// A described reply of n VARCHAR columns.
Bytes Described(uint16_t n) {
    ByteWriter w;
    // The column count comes first, then the same group of fields for each column, named C0, C1
    // and so on. Tests choose n freely, so that one reply can be told from another.
    w.u16(n);
    for (uint16_t i = 0; i < n; ++i)
        w.raw(Str("C" + std::to_string(i)))
            .u32(10)
            .i16(1)
            .raw(Str(""))
            .u32(10)
            .i16(0)
            .raw(Str("T"))
            .i16(SQL_VARCHAR)
            .i16(0);
    return w.bytes();
}

// The left side is taken by value and extended, so the caller's bytes are not changed. This joins
// byte strings; it adds no numbers.
Bytes operator+(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Casts the texts and passes the lengths through untouched, so a case can combine SQL_NTS, counts
// and SQL_NULL_DATA.
SQLRETURN Tables(SQLHSTMT s, const char* q, SQLSMALLINT ql, const char* o, SQLSMALLINT ol, const char* t,
                 SQLSMALLINT tl, const char* ty, SQLSMALLINT tyl) {
    return ApiTables(s, T(q), ql, T(o), ol, T(t), tl, T(ty), tyl);
}

// Names a primary table and nothing else; the foreign side is null. Used where the version decides
// the outcome.
SQLRETURN ForeignKeysOf(SQLHSTMT s, const char* primary) {
    return ApiForeignKeys(s, nullptr, 0, nullptr, 0, T(primary), SQL_NTS, nullptr, 0, nullptr, 0, nullptr, 0);
}

struct RequestCase {
    const char* what;
    // Takes the handle as a parameter because the table is built before the statement exists.
    std::function<SQLRETURN(SQLHSTMT)> call;
    uint16_t message;
    Bytes body; // after the statement id
};

class Catalog : public vrex_test::StmtPeer {};

// A lone "%" as qualifier or owner is sent as an empty text when it is the only name given and the
// table type is not empty. It is kept when another name is present, or when the type is null, null
// data or empty, since those calls ask for a list of qualifiers or owners. "%%" is an ordinary
// pattern.
TEST_F(Catalog, EachCallSendsItsRequestAndTakesTheDescribedResult) {
    const RequestCase cases[] = {
        {"tables, table name without its trailing blanks",
         [](SQLHSTMT s) {
             return Tables(s, "Q", SQL_NTS, "O", SQL_NTS, "ITEMS   ", SQL_NTS, "TABLE", SQL_NTS);
         },
         kTables, Strs({"Q", "O", "ITEMS", "TABLE"})},
        {"tables, qualifier % with owner and table empty goes empty",
         [](SQLHSTMT s) { return Tables(s, "%", SQL_NTS, "", SQL_NTS, nullptr, 0, "TABLE", SQL_NTS); },
         kTables, Strs({"", "", "", "TABLE"})},
        {"tables, owner % with qualifier missing goes empty",
         [](SQLHSTMT s) { return Tables(s, nullptr, 0, "%", 1, "", 0, "VIEW", 4); }, kTables,
         Strs({"", "", "", "VIEW"})},
        {"tables, % kept when a table name is given",
         [](SQLHSTMT s) { return Tables(s, "%", SQL_NTS, "", 0, "T", SQL_NTS, "TABLE", SQL_NTS); }, kTables,
         Strs({"%", "", "T", "TABLE"})},
        {"tables, % kept without a table type",
         [](SQLHSTMT s) { return Tables(s, "%", SQL_NTS, nullptr, 0, nullptr, 0, nullptr, 0); }, kTables,
         Strs({"%", "", "", ""})},
        {"tables, % kept with a null-data table type",
         [](SQLHSTMT s) { return Tables(s, "%", SQL_NTS, nullptr, 0, nullptr, 0, "TABLE", SQL_NULL_DATA); },
         kTables, Strs({"%", "", "", ""})},
        {"tables, % kept with an empty table type: the list of qualifiers",
         [](SQLHSTMT s) { return Tables(s, "%", SQL_NTS, "", SQL_NTS, "", SQL_NTS, "", SQL_NTS); }, kTables,
         Strs({"%", "", "", ""})},
        {"tables, owner % kept with a table type of length 0: the list of owners",
         [](SQLHSTMT s) { return Tables(s, "", SQL_NTS, "%", SQL_NTS, "", 0, "TABLE", 0); }, kTables,
         Strs({"", "%", "", ""})},
        {"tables, both % kept when both are given",
         [](SQLHSTMT s) { return Tables(s, "%", SQL_NTS, "%", SQL_NTS, nullptr, 0, "TABLE", SQL_NTS); },
         kTables, Strs({"%", "%", "", "TABLE"})},
        {"tables, a longer pattern is no %",
         [](SQLHSTMT s) { return Tables(s, "%%", SQL_NTS, nullptr, 0, nullptr, 0, "TABLE", SQL_NTS); },
         kTables, Strs({"%%", "", "", "TABLE"})},
        {"columns, counted lengths",
         [](SQLHSTMT s) {
             // The counts cut the texts: "QX" with 1 gives "Q" and "ITEMSXX" with 5 gives "ITEMS".
             // The last text ends at its terminator and loses its blank.
             return ApiColumns(s, T("QX"), 1, T("OWN"), 3, T("ITEMSXX"), 5, T("NAME "), SQL_NTS);
         },
         kColumns, Strs({"Q", "OWN", "ITEMS", "NAME"})},
        {"statistics, options as given",
         [](SQLHSTMT s) {
             // Missing names are sent as empty texts rather than left out, so the positions in the
             // request stay fixed. The two option codes follow the texts.
             return ApiStatistics(s, nullptr, 0, nullptr, 0, T("ITEMS"), SQL_NTS, SQL_INDEX_ALL, SQL_ENSURE);
         },
         kStatistics, Strs({"", "", "ITEMS"}) + Code(SQL_INDEX_ALL) + Code(SQL_ENSURE)},
        {"primary keys",
         [](SQLHSTMT s) {
             // A null pointer and a null-data length both have to arrive as an empty text.
             return ApiPrimaryKeys(s, T("Q"), SQL_NTS, nullptr, SQL_NULL_DATA, T("ITEMS"), SQL_NTS);
         },
         kPrimaryKeys, Strs({"Q", "", "ITEMS"})},
        {"foreign keys, primary table then foreign table",
         [](SQLHSTMT s) {
             return ApiForeignKeys(s, T("PQ"), SQL_NTS, T("PO"), SQL_NTS, T("PT"), SQL_NTS, T("FQ"), SQL_NTS,
                                   T("FO"), SQL_NTS, T("FT  "), SQL_NTS);
         },
         kForeignKeys, Strs({"PQ", "PO", "PT", "FQ", "FO", "FT"})},
        {"special columns, codes around the texts",
         [](SQLHSTMT s) {
             // The column type code goes ahead of the three texts, while scope and nullability go
             // after them.
             return ApiSpecialColumns(s, SQL_ROWVER, nullptr, 0, T("O"), SQL_NTS, T("ITEMS"), SQL_NTS,
                                      SQL_SCOPE_SESSION, SQL_NULLABLE);
         },
         kSpecialColumns,
         Code(SQL_ROWVER) + Strs({"", "O", "ITEMS"}) + Code(SQL_SCOPE_SESSION) + Code(SQL_NULLABLE)},
        {"table privileges",
         [](SQLHSTMT s) {
             return ApiTablePrivileges(s, T("Q"), SQL_NTS, T("O"), SQL_NTS, T("ITEMS"), SQL_NTS);
         },
         kTablePrivileges, Strs({"Q", "O", "ITEMS"})},
        {"type info, one type", [](SQLHSTMT s) { return ApiGetTypeInfo(s, SQL_VARCHAR); }, kGetTypeInfo,
         Code(SQL_VARCHAR)},
        {"type info, all types", [](SQLHSTMT s) { return ApiGetTypeInfo(s, SQL_ALL_TYPES); }, kGetTypeInfo,
         Code(SQL_ALL_TYPES)},
    };
    // The server is new enough for both keys.
    ScriptLogin("A.02.52");
    ScriptAlloc(kId);
    // The first reply describes one column, the second two, and so on. A description left over
    // from the previous call would therefore give the wrong count.
    uint16_t columns = 1;
    for (const RequestCase& c : cases)
        peer_.Expect(PlainRequest(c.message, WithId(kId, c.body)), c.what)
            .Reply(PlainReply(0, Described(columns++)));
    Go();
    SQLHSTMT stmt = Alloc();
    // Starts the count again so that the calls follow the same sequence as the scripted replies.
    columns = 1;
    for (const RequestCase& c : cases) {
        EXPECT_EQ(c.call(stmt), SQL_SUCCESS) << c.what << ": " << Newest(Of(stmt));
        // Each answer replaces the description the one before left.
        EXPECT_EQ(Of(stmt).result_columns.Count(), columns++) << c.what;
    }
    Done();
}

// The script holds no request after the type info call, so the refusals have to be decided in the
// driver.
TEST_F(Catalog, RefusedCallsSendNothingAndKeepThePreviousResult) {
    struct Refusal {
        std::function<SQLRETURN(SQLHSTMT)> call;
        // State, native code and message of the newest diagnostic, as Newest formats them.
        std::string diag;
    };
    // The primary keys refusal has its own wording, "not supported by server"; the others say "not
    // available".
    const Refusal cases[] = {
        {[](SQLHSTMT s) { return ApiPrimaryKeys(s, nullptr, 0, nullptr, 0, T("ITEMS"), SQL_NTS); },
         "HYC00 3028 SQLPrimaryKeys not supported by server"},
        {[](SQLHSTMT s) {
             return ApiForeignKeys(s, nullptr, 0, nullptr, 0, T("A"), SQL_NTS, nullptr, 0, nullptr, 0, T("B"),
                                   SQL_NTS);
         },
         "HYC00 3028 SQLForeignKeys not available"},
        {[](SQLHSTMT s) {
             return ApiColumnPrivileges(s, nullptr, 0, nullptr, 0, T("ITEMS"), SQL_NTS, T("K"), SQL_NTS);
         },
         "HYC00 3028 SQLColumnPrivileges not available"},
        {[](SQLHSTMT s) { return ApiProcedures(s, T("Q"), SQL_NTS, nullptr, 0, T("%"), SQL_NTS); },
         "HYC00 3028 SQLProcedures not available"},
        {[](SQLHSTMT s) {
             return ApiProcedureColumns(s, nullptr, 0, nullptr, 0, T("P"), SQL_NTS, nullptr, 0);
         },
         "HYC00 3028 SQLProcedureColumns not available"},
    };
    // Older than both keys.
    ScriptLogin("A.02.25");
    ScriptAlloc(kId);
    // Gives the statement a description of three columns, which the refused calls below must leave
    // alone.
    peer_.Expect(PlainRequest(kGetTypeInfo, WithId(kId, Code(SQL_ALL_TYPES))), "the earlier result")
        .Reply(PlainReply(0, Described(3)));
    Go();
    SQLHSTMT stmt = Alloc();
    ASSERT_EQ(ApiGetTypeInfo(stmt, SQL_ALL_TYPES), SQL_SUCCESS);
    for (const Refusal& c : cases) {
        EXPECT_EQ(c.call(stmt), SQL_ERROR) << c.diag;
        EXPECT_EQ(Newest(Of(stmt)), c.diag);
        EXPECT_EQ(Of(stmt).result_columns.Count(), 3) << c.diag;
    }
    Done();
}

// A.02.26 is one step above the version refused in the test before. It accepts primary keys but is
// still too old for foreign keys, so the two limits are checked apart.
TEST_F(Catalog, PrimaryKeysFromTheirFirstVersion) {
    ScriptLogin("A.02.26");
    ScriptAlloc(kId);
    peer_.Expect(PlainRequest(kPrimaryKeys, WithId(kId, Strs({"", "", "ITEMS"}))), "primary keys")
        .Reply(PlainReply(0, Described(6)));
    Go();
    SQLHSTMT stmt = Alloc();
    EXPECT_EQ(ApiPrimaryKeys(stmt, nullptr, 0, nullptr, 0, T("ITEMS"), SQL_NTS), SQL_SUCCESS);
    // No request is scripted for this call: it has to fail before anything is sent.
    EXPECT_EQ(ForeignKeysOf(stmt, "ITEMS"), SQL_ERROR);
    Done();
}

// Together with the A.02.52 login of the first test this pins the limit: .51 is refused and .52 is
// accepted.
TEST_F(Catalog, ForeignKeysRefusedJustBelowTheirVersion) {
    ScriptLogin("A.02.51");
    ScriptAlloc(kId);
    Go();
    SQLHSTMT stmt = Alloc();
    EXPECT_EQ(ForeignKeysOf(stmt, "ITEMS"), SQL_ERROR);
    EXPECT_EQ(Newest(Of(stmt)), "HYC00 3028 SQLForeignKeys not available");
    Done();
}

// The version is chosen so that the foreign keys call is refused. Its arguments must appear in the
// trace all the same, so tracing has to come before the version check.
TEST_F(Catalog, CallsTraceTheirNumbersAndTexts) {
    ScriptLogin("A.02.51");
    ScriptAlloc(kId);
    peer_
        .Expect(PlainRequest(kStatistics, WithId(kId, Strs({"", "", "ITEMS"}) + Code(1) + Code(0))),
                "statistics")
        .Reply(PlainReply(0, Described(13)));
    Go();
    SQLHSTMT stmt = Alloc();
    {
        // The texts are traced as given; the request goes without the trailing blanks.
        vrex_test::DriverTrace trace("A2");
        // The owner points to "x" but has the null-data length: it is traced as <null data> and
        // sent as an empty text. The count of 7 takes in both blanks of the table name, which show
        // in the trace but not in the request.
        EXPECT_EQ(ApiStatistics(stmt, nullptr, 0, T("x"), SQL_NULL_DATA, T("ITEMS  "), 7, 1, 0), SQL_SUCCESS);
        EXPECT_EQ(ForeignKeysOf(stmt, "ITEMS"), SQL_ERROR);
        for (const char* body :
             {"A2:  szTableQualifier=<null>", "A2:  szTableOwner=<null data>", "A2:  szTableName=[ITEMS  ]",
              "A2:  szPkTableName=[ITEMS]", "A2:  szFkTableName=<null>"})
            EXPECT_TRUE(trace.has_body(body)) << body << "\n" << trace.text();
        EXPECT_NE(trace.text().find(", fUnique=1, fAccuracy=0"), std::string::npos) << trace.text();
        EXPECT_NE(trace.text().find("SQLForeignKeys: hstmt="), std::string::npos) << trace.text();
    }
    Done();
}

// A reply of -1 makes the driver ask for the diagnostic with a second request for the same
// statement. Both exchanges must be scripted, in that order.
TEST_F(Catalog, ServerRefusalLeavesNoDescription) {
    ScriptLogin();
    ScriptAlloc(kId);
    peer_.Expect(PlainRequest(kGetTypeInfo, WithId(kId, Code(SQL_ALL_TYPES))), "the earlier result")
        .Reply(PlainReply(0, Described(2)))
        .Expect(PlainRequest(kColumns, WithId(kId, Strs({"", "", "NOPE", ""}))), "columns")
        .Reply(PlainReply(-1))
        .Expect(PlainRequest(kError, WithId(kId)), "diagnostic request")
        .Reply(PlainReply(0, ServerDiag("42S02", 12, "no such table")));
    Go();
    SQLHSTMT stmt = Alloc();
    ASSERT_EQ(ApiGetTypeInfo(stmt, SQL_ALL_TYPES), SQL_SUCCESS);
    EXPECT_EQ(ApiColumns(stmt, nullptr, 0, nullptr, 0, T("NOPE"), SQL_NTS, nullptr, 0), SQL_ERROR);
    EXPECT_EQ(Newest(Of(stmt)), "42S02 12 no such table");
    // The two columns of the earlier result are gone. This differs from a refusal by the driver
    // itself, which keeps the old description.
    EXPECT_EQ(Of(stmt).result_columns.Count(), 0);
    Done();
}

TEST_F(Catalog, TextThatCannotBeCopiedSendsNothing) {
    ScriptLogin();
    ScriptAlloc(kId);
    Go();
    SQLHSTMT stmt = Alloc();
    // Armed after the statement is allocated, so the third allocation counted from here fails
    // while the call copies its texts. No request is scripted, so nothing may be sent for a call
    // whose texts are incomplete.
    alloc_seam_fail_nth(3);
    EXPECT_EQ(Tables(stmt, "Q", SQL_NTS, "O", SQL_NTS, "T", SQL_NTS, "TABLE", SQL_NTS), SQL_ERROR);
    EXPECT_EQ(Newest(Of(stmt)), "HY001 3008 memory allocation failed");
    // A null handle has no statement to hold a diagnostic, so the return code alone reports it.
    EXPECT_EQ(ApiTables(nullptr, nullptr, 0, nullptr, 0, nullptr, 0, nullptr, 0), SQL_INVALID_HANDLE);
    Done();
}

} // namespace
