// SQLGetInfo: every information type against its expected value and size, the values computed
// from the connection, text truncation, the fixed-size values written whole, refused types and
// calls before login, and the answer lines of the trace.
#include <gtest/gtest.h>

#include <sqlext.h>

#include <cstring>
#include <set>
#include <string>
#include <utility>

#include "driver/handles/connection.h"
#include "driver/handles/entry.h"
#include "driver/handles/registry.h"
#include "driver/handles/sql_error.h"
#include "driver/info/connection_handles.h"
#include "driver/info/info_entry.h"
#include "driver/support/trace_file.h"

namespace {

using namespace vrexdrv;

// The compiler joins these pieces with nothing in between, so a piece that ends a word needs its
// own trailing comma. A word may also run across two pieces, as SQL_TSI_MONTH does.
const char kKeywords[] =
    "ABS,ACOS,ADD,ALL,ALTER,AND,ANY,AS,ASC,ASCII,ASIN,ATAN,ATAN2,AVG,BAND,BETWEEN,BIT,BY,CASCADE,CEILING,"
    "CHAR,"
    "CHECK,CONCAT,CONVERT,COS,COT,COUNT,CREATE,CURDATE,CURRENT,CURTIME,DATABASE,DATE,DATEFMT,DAYOFMONTH,"
    "DAYOFWEEK,DAYOFYEAR,DEFAULT,DEGREES,DELETE,DESC,DESCRIBE,DISTINCT,DIV,DOUBLE,DROP,ESCAPE,EXISTS,EXP,"
    "FIELD,"
    "FLOAT,FLOOR,FN,FOR,FOREIGN,FROM,GRANT,GROUP,HAVING,HOUR,IF,IFNULL,IN,INDEX,INSERT,INTEGER,INT,INTO,IS,"
    "JOIN,"
    "KEY,LCASE,LEFT,LENGTH,LIKE,LOCATE,LOG,LOG10,LTRIM,MAX,MICROSOFT,MIN,MINUTE,MOD,MONTH,MONTHBEG,MONTHNAME,"
    "NOT,"
    "NOW,NULL,ODBC,OF,OJ,ON,OPTION,OR,ORDER,OUTER,PI,POWER,PRIMARY,PUBLIC,QUARTER,QUARTERBEG,RADIANS,RAND,"
    "REFERENCES,REPEAT,REPLACE,RESTRICT,REVOKE,RIGHT,ROUND,RTRIM,SECOND,SELECT,SET,SIGN,SIN,SMALLINT,SPACE,"
    "SQL_CHAR,SQL_DATE,SQL_DOUBLE,SQL_FLOAT,SQL_INTEGER,SQL_LONGVARCHAR,SQL_SMALLINT,SQL_TIME,SQL_TIMESTAMP,"
    "SQL_TINYINT,SQL_VARCHAR,SQL_TSI_SECOND,SQL_TSI_MINUTE,SQL_TSI_HOUR,SQL_TSI_DAY,SQL_TSI_WEEK,SQL_TSI_"
    "MONTH,"
    "SQL_TSI_QUARTER,SQL_TSI_YEAR,SQRT,STRINGFMT,SUBSTRING,SUM,TABLE,TAN,TIME,TIMESTAMP,TIMESTAMPADD,"
    "TIMESTAMPDIFF,TO,TRUNCATE,UCASE,UNION,UNIQUE,UPDATE,USER,VALUES,VIEW,WEEK,WEEKBEG,WHERE,WITH,XOR,YEAR,"
    "YEARBEG";

// {type, size (0 text, 2 or 4), text, number} for the connection the fixture sets up.
struct Expected {
    SQLUSMALLINT type;
    int size;
    // Null in the number rows, where ExpectInfo never reads it.
    const char* text;
    // Ignored in the text rows, which carry 0 here: ExpectInfo returns before it compares a
    // number.
    SQLUINTEGER number;
};

// Some rows hold only for the state LogIn leaves: 2, 13, 18 and 47 repeat the fields it sets, 25
// is N because A.02.50 is not older than A.02.26, and 16, 42 and 10003 are the answers without a
// default qualifier. A change to LogIn may need a change here. Each type may appear only once,
// since the test of refused types counts the distinct ones.
const Expected kExpected[] = {
    {2, 0, "vrextest", 0},
    {6, 0, sizeof(void*) == 8 ? "vrex3o64.dll" : "vrex3o32.dll", 0},
    {7, 0, "A.04.20", 0},
    {11, 0, "N", 0},
    {13, 0, "db.example", 0},
    {14, 0, "\\", 0},
    {16, 0, "", 0},
    {17, 0, "Vrex (Zelvane)", 0},
    {18, 0, "A.02.50", 0},
    {19, 0, "Y", 0},
    {20, 0, "N", 0},
    {21, 0, "N", 0},
    {25, 0, "N", 0},
    {27, 0, "N", 0},
    {29, 0, "|", 0},
    {36, 0, "N", 0},
    {37, 0, "Y", 0},
    {38, 0, "Y", 0},
    {39, 0, "Schema", 0},
    {40, 0, "Procedure", 0},
    {41, 0, ".", 0},
    {42, 0, "No Catalog", 0},
    {45, 0, "Table", 0},
    {47, 0, "alice", 0},
    {73, 0, "N", 0},
    {77, 0, "03.00", 0},
    {87, 0, "Y", 0},
    {89, 0, kKeywords, 0},
    {90, 0, "Y", 0},
    {94, 0, "", 0},
    {103, 0, "Y", 0},
    {111, 0, "Y", 0},
    {113, 0, "Y", 0},
    {10002, 0, "N", 0},
    {10003, 0, "N", 0},
    {10004, 0, "", 0},
    {0, 2, nullptr, 0x20},
    {1, 2, nullptr, 0x40},
    {8, 4, nullptr, 0x1},
    {9, 2, nullptr, 0x1},
    {12, 2, nullptr, 0x1},
    {15, 2, nullptr, 0x1},
    {22, 2, nullptr, 0x0},
    {23, 2, nullptr, 0x2},
    {24, 2, nullptr, 0x2},
    {26, 4, nullptr, 0x2},
    {28, 2, nullptr, 0x1},
    {30, 2, nullptr, 0x1E},
    {31, 2, nullptr, 0x0},
    {32, 2, nullptr, 0x80},
    {33, 2, nullptr, 0x0},
    {34, 2, nullptr, 0x80},
    {35, 2, nullptr, 0x1E},
    {43, 4, nullptr, 0x1},
    {44, 4, nullptr, 0x1},
    {46, 2, nullptr, 0x1},
    {48, 4, nullptr, 0x1},
    {49, 4, nullptr, 0xFFFFFF},
    {50, 4, nullptr, 0x57FFF},
    {51, 4, nullptr, 0x4},
    {52, 4, nullptr, 0x1FFFF},
    {53, 4, nullptr, 0x0},
    {54, 4, nullptr, 0x0},
    {55, 4, nullptr, 0x0},
    {56, 4, nullptr, 0x3A3B9},
    {57, 4, nullptr, 0x3A3B9},
    {58, 4, nullptr, 0x0},
    {59, 4, nullptr, 0x3A3B9},
    {60, 4, nullptr, 0x3A3B9},
    {61, 4, nullptr, 0x3A3B9},
    {62, 4, nullptr, 0x3A3B9},
    {63, 4, nullptr, 0x0},
    {64, 4, nullptr, 0x3A3B9},
    {65, 4, nullptr, 0x3A3B9},
    {66, 4, nullptr, 0x3A3B9},
    {67, 4, nullptr, 0x3A3B9},
    {68, 4, nullptr, 0x3A3B9},
    {69, 4, nullptr, 0x0},
    {70, 4, nullptr, 0x3A3B9},
    {71, 4, nullptr, 0x0},
    {72, 4, nullptr, 0x2},
    {74, 2, nullptr, 0x2},
    {75, 2, nullptr, 0x1},
    {78, 4, nullptr, 0x0},
    {79, 4, nullptr, 0x0},
    {80, 4, nullptr, 0x0},
    {81, 4, nullptr, 0xB},
    {82, 4, nullptr, 0x0},
    {83, 4, nullptr, 0x0},
    {84, 2, nullptr, 0x0},
    {85, 2, nullptr, 0x2},
    {86, 4, nullptr, 0x0},
    {88, 2, nullptr, 0x2},
    {91, 4, nullptr, 0x1D},
    {92, 4, nullptr, 0x1D},
    {93, 2, nullptr, 0x1},
    {95, 4, nullptr, 0x0},
    {96, 4, nullptr, 0x0},
    {97, 2, nullptr, 0x0},
    {98, 2, nullptr, 0x0},
    {99, 2, nullptr, 0x0},
    {100, 2, nullptr, 0x0},
    {101, 2, nullptr, 0x0},
    {102, 4, nullptr, 0x0},
    {104, 4, nullptr, 0x0},
    {105, 4, nullptr, 0x0},
    {106, 2, nullptr, 0x0},
    {107, 2, nullptr, 0x0},
    {108, 4, nullptr, 0xFF},
    {109, 4, nullptr, 0x1FE},
    {110, 4, nullptr, 0x1FE},
    {112, 4, nullptr, 0x0},
    {114, 2, nullptr, 0x1},
    {115, 4, nullptr, 0x39},
    {116, 2, nullptr, 0x0},
    {117, 4, nullptr, 0x0},
    {118, 4, nullptr, 0x1},
    {120, 4, nullptr, 0x0},
    {121, 4, nullptr, 0x0},
    {122, 4, nullptr, 0x0},
    {125, 4, nullptr, 0x0},
    {126, 4, nullptr, 0x0},
    {127, 4, nullptr, 0x0},
    {128, 4, nullptr, 0x0},
    {129, 4, nullptr, 0x0},
    {130, 4, nullptr, 0x0},
    {131, 4, nullptr, 0x0},
    {132, 4, nullptr, 0x0},
    {133, 4, nullptr, 0x0},
    {134, 4, nullptr, 0x1},
    {136, 4, nullptr, 0x0},
    {137, 4, nullptr, 0x0},
    {138, 4, nullptr, 0x0},
    {139, 4, nullptr, 0x0},
    {140, 4, nullptr, 0x0},
    {141, 4, nullptr, 0x0},
    {142, 4, nullptr, 0x0},
    {143, 4, nullptr, 0x0},
    {144, 4, nullptr, 0x0},
    {145, 4, nullptr, 0x0},
    {146, 4, nullptr, 0x1},
    {147, 4, nullptr, 0x1},
    {148, 4, nullptr, 0x0},
    {150, 4, nullptr, 0x0},
    {151, 4, nullptr, 0x0},
    {152, 4, nullptr, 0x1},
    {153, 4, nullptr, 0x0},
    {154, 4, nullptr, 0x0},
    {155, 4, nullptr, 0x0},
    {156, 4, nullptr, 0x0},
    {157, 4, nullptr, 0x0},
    {158, 4, nullptr, 0x0},
    {159, 4, nullptr, 0x0},
    {160, 4, nullptr, 0x1E06},
    {161, 4, nullptr, 0xD0},
    {162, 4, nullptr, 0x0},
    {163, 4, nullptr, 0x3},
    {165, 4, nullptr, 0x0},
    {167, 4, nullptr, 0x1},
    {168, 4, nullptr, 0x1},
    {169, 4, nullptr, 0x40},
    {170, 4, nullptr, 0x0},
    {172, 4, nullptr, 0x7},
    {173, 4, nullptr, 0x0},
    {180, 4, nullptr, 0x0},
    {1750, 4, nullptr, 0x0},
    {10005, 2, nullptr, 0x0},
    {10021, 4, nullptr, 0x0},
    {65003, 4, nullptr, 0x39},
};

struct Read {
    SQLRETURN rc;
    std::string sqlstate;
};

// Every test starts with a fresh connection that has not logged in. Tests that need the login
// fields call LogIn themselves; the others rely on their absence or ask only for constant values.
class GetInfo : public vrex_test::ConnectionHandles {
  protected:
    // ErrorLine starts with the five-character SQLSTATE, so "HYC00 1075 ..." gives "HYC00".
    // Without a record the line is empty and so is the result, which lets a test check that no
    // error was left.
    std::string first_state() { return ErrorLine(dbc_).substr(0, 5); }

    // Reads a text answer through a buffer large enough for the longest one, the keyword list with
    // its 1142 characters and terminator. The result ends at the first null character; the
    // reported length is not compared here, as ExpectInfo does that.
    std::string text_of(SQLUSMALLINT type) {
        char buf[2048];
        SQLSMALLINT len = -1;
        EXPECT_EQ(ApiGetInfo(dbc_, type, buf, sizeof buf, &len), SQL_SUCCESS) << type;
        return buf;
    }
};

TEST_F(GetInfo, EveryTypeGivesItsValueAndSize) {
    LogIn();
    // A fatal failure inside ExpectInfo leaves only that function, so the remaining rows are still
    // checked and one run shows every wrong type.
    for (const Expected& e : kExpected)
        ExpectInfo(e.type, e.size, e.text, e.number);
    // Pins the length of the expected list itself, so a word or comma lost while editing the
    // joined pieces shows up here apart from the driver's answer.
    EXPECT_EQ(std::strlen(kKeywords), 1142u);
}

// Every other number is refused, the driver-manager ones and the numbers 174 to 179 among them.
TEST_F(GetInfo, EveryOtherTypeIsRefused) {
    // Logged in first, so that no type is refused merely because the connection lacks a text, as
    // happens in BeforeLogin.
    LogIn();
    std::set<unsigned> answered;
    for (const Expected& e : kExpected)
        answered.insert(e.type);
    // The set drops duplicates, so this holds only while the table names 169 different types. The
    // count of refusals at the end builds on the same number.
    ASSERT_EQ(answered.size(), 169u);
    int refused = 0;
    // The counter is wider than the 16-bit type it is cast to; a SQLUSMALLINT would wrap from
    // 65535 to 0 and the loop would never end.
    for (unsigned type = 0; type <= 0xFFFF; ++type) {
        if (answered.count(type))
            continue;
        // Both outputs start with marker values, because a refused request must leave the value
        // and the length alone.
        SQLUINTEGER buf = 0x5A5A5A5A;
        SQLSMALLINT len = -7;
        ASSERT_EQ(ApiGetInfo(dbc_, static_cast<SQLUSMALLINT>(type), &buf, sizeof buf, &len), SQL_ERROR)
            << type;
        EXPECT_EQ(buf, 0x5A5A5A5Au) << type;
        EXPECT_EQ(len, -7) << type;
        ++refused;
    }
    // 65536 numbers less the 169 answered leave 65367, which shows that the loop skipped nothing
    // else.
    EXPECT_EQ(refused, 0x10000 - 169);
    // The refusal does not depend on having somewhere to write: with no buffer and no length
    // pointer it is still an error, and its record carries the full text checked next.
    EXPECT_EQ(ApiGetInfo(dbc_, SQL_ODBC_VER, nullptr, 0, nullptr), SQL_ERROR);
    EXPECT_EQ(ErrorLine(dbc_), "HYC00 1075 [Brannholt][Vrex ODBC Client]Info request is not supported");
}

// Before login the texts the connection lacks are refused; the constant ones are answered.
TEST_F(GetInfo, BeforeLogin) {
    // These four come from the fields LogIn fills: data_source_name, server, server_version and
    // login_user. Each is refused with a record, not answered with an empty text.
    for (SQLUSMALLINT type : {SQL_DATA_SOURCE_NAME, SQL_SERVER_NAME, SQL_DBMS_VER, SQL_USER_NAME}) {
        char buf[64];
        EXPECT_EQ(ApiGetInfo(dbc_, type, buf, sizeof buf, nullptr), SQL_ERROR) << type;
        EXPECT_EQ(first_state(), "HYC00") << type;
    }
    EXPECT_EQ(text_of(SQL_DRIVER_ODBC_VER), "03.00");
    EXPECT_EQ(text_of(SQL_DATA_SOURCE_READ_ONLY), "Y") << "no server version is older than A.02.26";
    // Unlike the four above, the database name is answered while unset: without a default
    // qualifier it is an empty text and the call succeeds.
    EXPECT_EQ(text_of(SQL_DATABASE_NAME), "");
    SQLUSMALLINT n = 0;
    EXPECT_EQ(ApiGetInfo(dbc_, SQL_ACTIVE_STATEMENTS, &n, sizeof n, nullptr), SQL_SUCCESS);
    // The same value as 0x40 in the row for type 1, so this number does not depend on the login.
    EXPECT_EQ(n, 64);
}

// The full text has 14 characters and needs 15 bytes with its terminator. A buffer of 8 keeps 7
// characters, "Vrex (Z", one of 14 loses just the last, and one of 1 gets only the terminator. A
// length of zero or below writes nothing at all but still counts as truncation.
TEST_F(GetInfo, TextTruncation) {
    const struct {
        SQLSMALLINT buffer_length;
        const char* text; // what the buffer holds afterwards
        SQLRETURN rc;
    } cases[] = {
        {8, "Vrex (Z", SQL_SUCCESS_WITH_INFO},        {1, "", SQL_SUCCESS_WITH_INFO},
        {0, "untouched", SQL_SUCCESS_WITH_INFO},      {-5, "untouched", SQL_SUCCESS_WITH_INFO},
        {14, "Vrex (Zelvane", SQL_SUCCESS_WITH_INFO}, {15, "Vrex (Zelvane)", SQL_SUCCESS},
    };
    for (const auto& c : cases) {
        char buf[32];
        // Refilled for each case, so that text from the case before cannot pass for this one's and
        // an unwritten buffer can be recognised.
        std::strcpy(buf, "untouched");
        SQLSMALLINT len = -1;
        EXPECT_EQ(ApiGetInfo(dbc_, SQL_DBMS_NAME, buf, c.buffer_length, &len), c.rc) << c.buffer_length;
        EXPECT_STREQ(buf, c.text) << c.buffer_length;
        // The length is that of the whole text, not of the part copied, so a caller can allocate
        // 14 + 1 bytes and ask again.
        EXPECT_EQ(len, 14) << c.buffer_length;
        // A truncated answer leaves a 01004 record; the one that fits must leave none, even though
        // truncated calls on the same connection came before it.
        EXPECT_EQ(first_state(), c.rc == SQL_SUCCESS ? "" : "01004") << c.buffer_length;
    }
    // No buffer: only the length.
    SQLSMALLINT len = -1;
    // A null buffer is a plain question for the length and gives SQL_SUCCESS, whereas a real
    // buffer of length 0 in the cases above gives SQL_SUCCESS_WITH_INFO.
    EXPECT_EQ(ApiGetInfo(dbc_, SQL_DBMS_NAME, nullptr, 0, &len), SQL_SUCCESS);
    EXPECT_EQ(len, 14);
}

// Fixed-size values are written whole whatever the buffer length.
TEST_F(GetInfo, NumbersAreWrittenWhole) {
    // The lengths 0 and 1 are too short for either number and 2 is too short for the four-byte
    // one, yet none of them may shorten the value.
    for (SQLSMALLINT buffer_length : {0, 1, 2, 100}) {
        SQLUSMALLINT n = 0;
        SQLSMALLINT len = -1;
        EXPECT_EQ(ApiGetInfo(dbc_, SQL_ACTIVE_STATEMENTS, &n, buffer_length, &len), SQL_SUCCESS);
        EXPECT_EQ(n, 64) << buffer_length;
        // The reported length is the size of the value, here 2 and below 4, and does not repeat
        // the buffer length passed in.
        EXPECT_EQ(len, 2);
        SQLUINTEGER m = 0;
        EXPECT_EQ(ApiGetInfo(dbc_, SQL_NUMERIC_FUNCTIONS, &m, buffer_length, &len), SQL_SUCCESS);
        // Had the call stopped at a buffer length of 2, m would hold 0xFFFF on a little-endian
        // machine instead of the full value.
        EXPECT_EQ(m, 0xFFFFFFu) << buffer_length;
        EXPECT_EQ(len, 4);
    }
    // Both output pointers may be null for a number too; the call then succeeds without writing.
    EXPECT_EQ(ApiGetInfo(dbc_, SQL_ACTIVE_STATEMENTS, nullptr, 2, nullptr), SQL_SUCCESS);
}

// On protocol A03 the setting acts as a character code: 34 gives the double quote and 96 the
// backquote. The value 1 stands apart and gives an empty text, while 0, the blank 32 and the
// out-of-range 1000 fall back to the bar. On the other protocols tried, 34 falls back to the bar
// as well.
TEST_F(GetInfo, QuoteCharacterFromQuotingAndProtocol) {
    LogIn();
    const struct {
        int32_t quoting;
        int32_t protocol;
        const char* text;
    } cases[] = {
        {0, Connection::kProtocolA03, "|"},
        {1, Connection::kProtocolA03, ""},
        {34, Connection::kProtocolA03, "\""},
        {34, Connection::kProtocolA02, "|"},
        {34, -1, "|"},
        {32, Connection::kProtocolA03, "|"},
        {96, Connection::kProtocolA03, "`"},
        {1000, Connection::kProtocolA03, "|"},
    };
    for (const auto& c : cases) {
        // Both fields are overwritten on the same connection for each row, so the answer has to be
        // worked out again at every call.
        conn().quoting = c.quoting;
        conn().protocol = c.protocol;
        EXPECT_EQ(text_of(SQL_IDENTIFIER_QUOTE_CHAR), c.text) << c.quoting << " " << c.protocol;
        EXPECT_EQ(conn().quoting, c.quoting) << "the setting is left as it was";
    }
}

// One setting drives three answers. Before it is made the term is "No Catalog" and the catalog
// name flag N; afterwards they turn to "DSN" and Y, and the database name becomes the qualifier
// itself.
TEST_F(GetInfo, CatalogTextsFollowTheQualifier) {
    LogIn();
    EXPECT_EQ(text_of(SQL_CATALOG_TERM), "No Catalog");
    EXPECT_EQ(text_of(SQL_CATALOG_NAME), "N");
    // Set only after the first two checks, since nothing here takes the qualifier away again.
    ASSERT_EQ(conn().SetDefaultQualifier("SALES"), 0);
    EXPECT_EQ(text_of(SQL_CATALOG_TERM), "DSN");
    EXPECT_EQ(text_of(SQL_CATALOG_NAME), "Y");
    EXPECT_EQ(text_of(SQL_DATABASE_NAME), "SALES");
}

TEST_F(GetInfo, ReadOnlyBeforeA0226) {
    LogIn();
    // Only the first entry spells out std::pair; the others take their type from it, so it has to
    // stay in front. The versions are the last one below the limit, the limit itself and a later
    // major one.
    for (const auto& [version, text] : {std::pair{"A.02.25", "Y"}, {"A.02.26", "N"}, {"A.03.00", "N"}}) {
        ASSERT_TRUE(conn().server_version.SetString(version));
        EXPECT_EQ(text_of(SQL_DATA_SOURCE_READ_ONLY), text) << version;
    }
}

TEST_F(GetInfo, TraceLines) {
    LogIn();
    // Opened after LogIn, just ahead of the calls whose lines are looked for.
    vrex_test::DriverTrace trace("A2");
    text_of(SQL_DRIVER_VER);
    text_of(SQL_KEYWORDS);
    // The values returned here are not checked, as the table test covers them; one variable serves
    // all four calls because only the trace matters.
    SQLUINTEGER n = 0;
    ApiGetInfo(dbc_, SQL_ALTER_TABLE, &n, 4, nullptr);
    ApiGetInfo(dbc_, SQL_MAX_DRIVER_CONNECTIONS, &n, 4, nullptr);
    ApiGetInfo(dbc_, SQL_KEYSET_CURSOR_ATTRIBUTES2, &n, 4, nullptr);
    ApiGetInfo(dbc_, SQL_CONVERT_WCHAR, &n, 4, nullptr);
    // The form of a line depends on the type: a text is shown as it is, masks as eight hexadecimal
    // digits, and the connection limit in decimal, 32 for the 0x20 in the table. The keyset line
    // really ends in a small n instead of the 2 in the constant's name, and the SQL_CONVERT_WCHAR
    // line keeps its SQL_ prefix.
    for (const char* body :
         {"A2:     DRIVER_VER=A.04.20", "A2:     KEYWORDS", "A2:     ALTER_TABLE=00000000",
          "A2:     MAX_DRIVER_CONNECTIONS=32", "A2:     KEYSET_CURSOR_ATTRIBUTESn=00000000",
          "A2:     SQL_CONVERT_WCHAR=00000000"})
        EXPECT_TRUE(trace.has_body(body)) << body << "\n" << trace.text();
    // The line checked above proves that the keyword request was traced by name; this searches the
    // whole trace for the start of the list to show that its value was left out.
    EXPECT_EQ(trace.text().find("ABS,ACOS"), std::string::npos) << "the keyword list is not traced";
}

} // namespace
