// One received value into an application buffer: NULLs with and without an indicator, values
// shorter than their layout, pieces under SQLGetData until SQL_NO_DATA, and the diagnostics.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "driver/results/deliver.h"
#include "driver/results/result_fixture.h"
#include "driver/support/trace_file.h"

namespace results_test {
namespace {

using namespace vrexdrv;

// Builds a received value that is not NULL and owns a copy of the bytes. For empty input data
// stays a null pointer and length is 0 while nullFlag is false, which is how the tests tell an
// empty value from NULL.
std::unique_ptr<FetchData> Value(const Bytes& bytes) {
    auto v = std::make_unique<FetchData>();
    v->columnNumber = 1;
    v->nullFlag = false;
    v->length = static_cast<uint32_t>(bytes.size());
    if (!bytes.empty()) {
        v->data = std::make_unique<uint8_t[]>(bytes.size());
        std::memcpy(v->data.get(), bytes.data(), bytes.size());
    }
    return v;
}

// Leaves length and data as FetchData sets them, so only nullFlag marks the value as NULL.
std::unique_ptr<FetchData> Null() {
    auto v = std::make_unique<FetchData>();
    v->nullFlag = true;
    return v;
}

// Holds its own copies of the texts, so it stays usable after the queue's record is gone.
struct Diagnostic {
    std::string sqlstate;
    int32_t native = 0;
    std::string text;
};

// Takes the newest record out of the queue. With an empty queue the result has an empty sqlstate
// and native 0, so a missing diagnostic shows up as a failed comparison in the calling test.
Diagnostic Newest(DiagQueue& diag) {
    Diagnostic d;
    if (auto record = diag.TakeNewest()) {
        d.sqlstate = record->sqlstate.Text();
        d.native = record->native;
        d.text = record->text.Text();
    }
    return d;
}

// Delivers value from a column of sql_type and length as c_type, which must fail; the diagnostic.
Diagnostic RefusedDelivery(int32_t sql_type, uint32_t column_length, const Bytes& value, SQLSMALLINT c_type) {
    auto column = MakeColumn(sql_type, column_length, column_length);
    DiagQueue diag;
    char buffer[32];
    SQLLEN indicator = 99;
    // The temporary FetchData lives until the end of this full expression, so the view into it is
    // valid during the call but must not be kept beyond it.
    EXPECT_EQ(DeliverValue(*column, ViewOf(*Value(value)), c_type, buffer, sizeof buffer, &indicator,
                           DeliveryMode::Binding, diag),
              SQL_ERROR);
    return Newest(diag);
}

TEST(ResultDeliver, NullNeedsAnIndicator) {
    auto column = MakeColumn(SQL_INTEGER, 4);
    DiagQueue diag;
    // 1234 is a marker: it must still be there after the refused delivery, which shows that a NULL
    // without an indicator leaves the buffer alone.
    int32_t buffer = 1234;
    EXPECT_EQ(
        DeliverValue(*column, ViewOf(*Null()), SQL_C_LONG, &buffer, 4, nullptr, DeliveryMode::Binding, diag),
        SQL_ERROR);
    const Diagnostic d = Newest(diag);
    EXPECT_EQ(d.sqlstate, "22002");
    EXPECT_EQ(d.native, 1027);
    EXPECT_EQ(d.text, "indicator variable required but not supplied");
    EXPECT_EQ(buffer, 1234);

    // The same column now gets an indicator. The first SQLGetData call reports SQL_NULL_DATA and
    // the second SQL_NO_DATA, so a NULL counts as handed out once and the column remembers this
    // between calls.
    SQLLEN indicator = 0;
    EXPECT_EQ(DeliverValue(*column, ViewOf(*Null()), SQL_C_LONG, &buffer, 4, &indicator,
                           DeliveryMode::GetData, diag),
              SQL_SUCCESS);
    EXPECT_EQ(indicator, SQL_NULL_DATA);
    EXPECT_EQ(DeliverValue(*column, ViewOf(*Null()), SQL_C_LONG, &buffer, 4, &indicator,
                           DeliveryMode::GetData, diag),
              SQL_NO_DATA);
    // Zero holds because Newest already took the 22002 record out, and neither the delivered NULL
    // nor SQL_NO_DATA may add another.
    EXPECT_EQ(diag.ErrorCount(), 0);
}

TEST(ResultDeliver, ShortValuesAreProtocolFailures) {
    struct Short {
        int32_t sql_type;
        uint32_t column_length;
        Bytes value;
    };
    // Fixed layouts get fewer bytes than their width, such as 9 of 10 for NUMERIC. The variable
    // binary types carry their own count: VARBINARY in one byte, so 3 followed by two bytes is
    // short, and LONGVARBINARY in four, so {5, 0} ends inside the count and 4 followed by three
    // bytes ends inside the data.
    const Short cases[] = {
        {SQL_INTEGER, 4, I16(1)},
        {SQL_SMALLINT, 2, Bytes{1}},
        {SQL_BIT, 1, Bytes{}},
        {SQL_DOUBLE, 8, I32(1)},
        {SQL_REAL, 4, I16(1)},
        {SQL_BIGINT, 8, I32(1)},
        {SQL_NUMERIC, 10, Bytes(9, 0)},
        {SQL_NUMERIC, 10, Bytes{0, 0, 0x0A, 0, 0, 0, 0, 0, 0, 0}}, // a digit of 10
        {SQL_TYPE_DATE, 6, I32(2024)},
        {SQL_TYPE_TIME, 6, I16(10)},
        {SQL_TYPE_TIMESTAMP, 16, Date(2024, 1, 1)},
        {SQL_BINARY, 4, Bytes{1, 2, 3}},
        {SQL_VARBINARY, 0, Bytes{}},
        {SQL_VARBINARY, 0, Bytes{3, 'a', 'b'}},
        {SQL_LONGVARBINARY, 0, Bytes{5, 0}},
        {SQL_LONGVARBINARY, 0, Bytes{4, 0, 0, 0, 'a', 'b', 'c'}},
    };
    for (const Short& c : cases) {
        SCOPED_TRACE(c.sql_type);
        const Diagnostic d = RefusedDelivery(c.sql_type, c.column_length, c.value, SQL_C_CHAR);
        EXPECT_EQ(d.sqlstate, "08S01");
        EXPECT_EQ(d.native, 3047);
        EXPECT_EQ(d.text, "protocol failure");
    }
}

// A value longer than its column's layout is a value of another type than the column was
// described with (a double's eight bytes in an INTEGER column, whose first four bytes read 0 for
// 2.5): refused for every C type, never cut to the column's width.
TEST(ResultDeliver, LongerValuesAreRefusedNotCut) {
    struct Longer {
        int32_t sql_type;
        uint32_t column_length;
        Bytes value;
    };
    // Ten correct NUMERIC bytes plus one zero byte: even a tail that would not alter the number
    // has to be refused.
    Bytes with_tail = Decimal(false, 0, "0000000000000025");
    with_tail.push_back(0);
    const Longer cases[] = {
        {SQL_INTEGER, 4, F64(2.5)},
        {SQL_SMALLINT, 2, I32(7)},
        {SQL_TINYINT, 1, I16(7)},
        {SQL_BIT, 1, I16(1)},
        {SQL_REAL, 4, F64(2.5)},
        {SQL_DOUBLE, 8, Timestamp(2024, 1, 2, 3, 4, 5, 0)},
        {SQL_BIGINT, 8, Timestamp(2024, 1, 2, 3, 4, 5, 0)},
        {SQL_NUMERIC, 10, with_tail},
        {SQL_TYPE_DATE, 6, Timestamp(2024, 1, 2, 3, 4, 5, 0)},
        {SQL_TYPE_TIME, 6, Timestamp(2024, 1, 2, 3, 4, 5, 0)},
        {SQL_TYPE_TIMESTAMP, 16, Bytes(20, 1)},
    };
    for (const Longer& c : cases) {
        // Text, the column's default C type and raw bytes are each tried, since the length has to
        // be refused whatever form the application asks for.
        for (SQLSMALLINT c_type : {SQL_C_CHAR, SQL_C_DEFAULT, SQL_C_BINARY}) {
            SCOPED_TRACE(std::to_string(c.sql_type) + " as C type " + std::to_string(c_type));
            EXPECT_EQ(RefusedDelivery(c.sql_type, c.column_length, c.value, c_type).sqlstate, "08S01");
        }
    }
    // The value of the right length is delivered.
    auto column = MakeColumn(SQL_INTEGER, 4, 4);
    DiagQueue diag;
    SQLINTEGER got = 0;
    SQLLEN indicator = 0;
    EXPECT_EQ(DeliverValue(*column, ViewOf(*Value(I32(7))), SQL_C_LONG, &got, 4, &indicator,
                           DeliveryMode::Binding, diag),
              SQL_SUCCESS);
    EXPECT_EQ(got, 7);
}

TEST(ResultDeliver, EmptyTextIsTheEmptyText) {
    auto column = MakeColumn(SQL_VARCHAR);
    DiagQueue diag;
    // The buffer starts as "x" and the indicator as 99, so the checks pass only if the delivery
    // really writes a terminator and a length of 0, not SQL_NULL_DATA.
    char buffer[8] = "x";
    SQLLEN indicator = 99;
    EXPECT_EQ(DeliverValue(*column, ViewOf(*Value({})), SQL_C_CHAR, buffer, sizeof buffer, &indicator,
                           DeliveryMode::Binding, diag),
              SQL_SUCCESS);
    EXPECT_EQ(indicator, 0);
    EXPECT_STREQ(buffer, "");
}

TEST(ResultDeliver, VarcharInPiecesUntilNoData) {
    const std::string text = std::string(60, 'a') + std::string(40, 'b');
    // Kept in a variable because all the calls below read the same value, each going on where the
    // previous one stopped.
    const auto value = Value(Text(text));
    auto column = MakeColumn(SQL_VARCHAR);
    DiagQueue diag;
    char buffer[40];
    SQLLEN indicator = 0;
    struct Piece {
        SQLRETURN rc;
        SQLLEN indicator;
        std::string text;
    };
    // A buffer of 40 takes 39 characters and the terminator. The indicator tells what was left
    // before each call, not what was copied: 100, then 100 - 39 = 61, then 61 - 39 = 22, which
    // fits and ends with SQL_SUCCESS.
    const Piece pieces[] = {
        {SQL_SUCCESS_WITH_INFO, 100, text.substr(0, 39)},
        {SQL_SUCCESS_WITH_INFO, 61, text.substr(39, 39)},
        {SQL_SUCCESS, 22, text.substr(78)},
    };
    for (const Piece& p : pieces) {
        EXPECT_EQ(DeliverValue(*column, ViewOf(*value), SQL_C_CHAR, buffer, sizeof buffer, &indicator,
                               DeliveryMode::GetData, diag),
                  p.rc);
        EXPECT_EQ(indicator, p.indicator);
        EXPECT_EQ(std::string(buffer), p.text);
        if (p.rc == SQL_SUCCESS_WITH_INFO) {
            EXPECT_EQ(Newest(diag).sqlstate, "01004");
        }
    }
    EXPECT_EQ(DeliverValue(*column, ViewOf(*value), SQL_C_CHAR, buffer, sizeof buffer, &indicator,
                           DeliveryMode::GetData, diag),
              SQL_NO_DATA);

    // A bound buffer always receives the value from its start.
    column->flags = 0;
    // Together with the cleared flags this drops the progress left by the SQLGetData calls above,
    // so the loop starts from a column that has delivered nothing.
    column->delivered_count = 0;
    // Nothing is reset between the two rounds: the second must again give the first 39 characters
    // and the full length of 100, so a truncated bound delivery leaves no position behind.
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(DeliverValue(*column, ViewOf(*value), SQL_C_CHAR, buffer, sizeof buffer, &indicator,
                               DeliveryMode::Binding, diag),
                  SQL_SUCCESS_WITH_INFO);
        EXPECT_EQ(std::string(buffer), text.substr(0, 39));
        EXPECT_EQ(indicator, 100);
    }
}

TEST(ResultDeliver, LongvarbinaryInPieces) {
    // The count comes first, lowest byte first: 0x2C + 1 * 256 = 44 + 256. It is not part of the
    // delivered data, so the first byte in the buffer is the 0 pushed below.
    Bytes value = {0x2C, 0x01, 0, 0}; // 300
    for (int i = 0; i < 300; ++i)
        value.push_back(static_cast<uint8_t>(i));
    const auto received = Value(value);
    auto column = MakeColumn(SQL_LONGVARBINARY);
    DiagQueue diag;
    uint8_t buffer[100];
    SQLLEN indicator = 0;
    // Binary data has no terminator, so each call fills all 100 bytes. The third piece fits
    // exactly and must therefore return SQL_SUCCESS, not a truncation.
    const SQLLEN lengths[] = {300, 200, 100};
    for (int piece = 0; piece < 3; ++piece) {
        EXPECT_EQ(DeliverValue(*column, ViewOf(*received), SQL_C_BINARY, buffer, sizeof buffer, &indicator,
                               DeliveryMode::GetData, diag),
                  piece < 2 ? SQL_SUCCESS_WITH_INFO : SQL_SUCCESS);
        EXPECT_EQ(indicator, lengths[piece]);
        EXPECT_EQ(buffer[0], static_cast<uint8_t>(piece * 100));
        // The data repeats after 256 bytes, and the cast wraps in the same way: the last byte of
        // the third piece is 299, stored as 43.
        EXPECT_EQ(buffer[99], static_cast<uint8_t>(piece * 100 + 99));
    }
    EXPECT_EQ(DeliverValue(*column, ViewOf(*received), SQL_C_BINARY, buffer, sizeof buffer, &indicator,
                           DeliveryMode::GetData, diag),
              SQL_NO_DATA);
}

TEST(ResultDeliver, CutNumbersAreFinished) {
    // A number cut to its whole part is handed out once: a loop until SQL_NO_DATA ends.
    auto column = MakeColumn(SQL_DOUBLE, 8);
    const auto value = Value(F64(2.5));
    DiagQueue diag;
    int32_t out = 0;
    SQLLEN indicator = 0;
    // SQL_C_LONG has a fixed size, so the buffer length of 0 does not stop the delivery, and the
    // indicator reports the 4 bytes of the integer.
    EXPECT_EQ(
        DeliverValue(*column, ViewOf(*value), SQL_C_LONG, &out, 0, &indicator, DeliveryMode::GetData, diag),
        SQL_SUCCESS_WITH_INFO);
    EXPECT_EQ(out, 2);
    EXPECT_EQ(indicator, 4);
    EXPECT_EQ(Newest(diag).text, "data truncated");
    EXPECT_EQ(
        DeliverValue(*column, ViewOf(*value), SQL_C_LONG, &out, 0, &indicator, DeliveryMode::GetData, diag),
        SQL_NO_DATA);
}

// The date has its column's full length, so this is a refused conversion (22003) and not a
// protocol failure. The target keeps its 7, while the indicator is set to SQL_NO_TOTAL.
TEST(ResultDeliver, ValueTheTypeCannotHold) {
    auto column = MakeColumn(SQL_TYPE_DATE, 6);
    DiagQueue diag;
    int32_t out = 7;
    SQLLEN indicator = 0;
    EXPECT_EQ(DeliverValue(*column, ViewOf(*Value(Date(2024, 1, 2))), SQL_C_LONG, &out, 0, &indicator,
                           DeliveryMode::Binding, diag),
              SQL_ERROR);
    const Diagnostic d = Newest(diag);
    EXPECT_EQ(d.sqlstate, "22003");
    EXPECT_EQ(d.native, 1045);
    EXPECT_EQ(d.text, "loss of significance");
    EXPECT_EQ(out, 7);
    EXPECT_EQ(indicator, SQL_NO_TOTAL);
}

TEST(ResultDeliver, TextThatNamesNoDate) {
    auto column = MakeColumn(SQL_VARCHAR, 0);
    DiagQueue diag;
    SQL_DATE_STRUCT out{7, 7, 7};
    SQLLEN indicator = 0;
    // The text has the form of a date, but February 2024 ends on the 29th. The native code 1027 is
    // also the one for a missing indicator, so the SQLSTATE is what tells the two errors apart.
    EXPECT_EQ(DeliverValue(*column, ViewOf(*Value(Text("2024-02-30"))), SQL_C_TYPE_DATE, &out, 0, &indicator,
                           DeliveryMode::Binding, diag),
              SQL_ERROR);
    const Diagnostic d = Newest(diag);
    EXPECT_EQ(d.sqlstate, "22007");
    EXPECT_EQ(d.native, 1027);
    EXPECT_EQ(d.text, "invalid datetime format");
    EXPECT_EQ(out.day, 7) << "nothing written";
    EXPECT_EQ(indicator, SQL_NO_TOTAL);
}

TEST(ResultDeliver, TracesTheStepAndTheConversion) {
    // Two bytes in a CHAR column of length 10 are delivered normally; the short-value refusal that
    // BINARY gets does not apply here.
    auto column = MakeColumn(SQL_CHAR, 10);
    const auto value = Value(Text("12"));
    DiagQueue diag;
    int32_t out = 0;
    char text[8];
    SQLLEN indicator = 0;
    // Has to exist before the first delivery, as the checks at the end look for lines written by
    // all three calls.
    vrex_test::DriverTrace trace("A3X3");
    EXPECT_EQ(
        DeliverValue(*column, ViewOf(*value), SQL_C_LONG, &out, 0, &indicator, DeliveryMode::Binding, diag),
        SQL_SUCCESS);
    EXPECT_EQ(DeliverValue(*column, ViewOf(*value), SQL_C_CHAR, text, sizeof text, &indicator,
                           DeliveryMode::Binding, diag),
              SQL_SUCCESS);
    // With no buffer the call only asks for the length: it returns SQL_SUCCESS_WITH_INFO and
    // traces lenWritten=2, the length of "12" without a terminator.
    EXPECT_EQ(DeliverValue(*column, ViewOf(*value), SQL_C_CHAR, nullptr, 0, &indicator, DeliveryMode::Binding,
                           diag),
              SQL_SUCCESS_WITH_INFO);
    EXPECT_TRUE(trace.has_body("A3: GetDataFinal(cType=4, maxLength=0, mode=0)")) << trace.text();
    EXPECT_TRUE(trace.has_body("A3: CharResultColumn::ConvertToCLong()")) << trace.text();
    // No call here asks for SQL_C_DOUBLE; the line is expected because character text becomes a
    // long by way of the double conversion.
    EXPECT_TRUE(trace.has_body("A3: CharResultColumn::ConvertToDouble()")) << trace.text();
    EXPECT_TRUE(trace.has_body("A3: CharResultColumn::ConvertToCChar(maxLength=8)")) << trace.text();
    EXPECT_TRUE(trace.has_body("X3: GetDataFinal dest=NULL, lenWritten=2")) << trace.text();
}

} // namespace
} // namespace results_test
