// Aggregates grouped through temporary records: the stored partial state byte by byte and its
// size per type, reading a record back to go on accumulating, and combining several stored
// records of one group (NULL partial states, DISTINCT records).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "expr/aggregates/calc_executor.h"
#include "expr/harness/literal.h"
#include "expr/support/hex_bytes.h"

namespace {

using expr_test::CalcExecutor;
using expr_test::CalcRow;
using expr_test::info_of;
using expr_test::TypedColumn;
using expr_test::want_text;

// One node with its executor.
struct Fixture {
    // An invalid type passes no field info, which makes the node a COUNT(*) without a typed
    // operand. For strings the 10 is the length in characters and decides the size of the stored
    // field.
    Fixture(uint16_t code, FieldType type, bool distinct = false) {
        FieldInfo info = info_of(type, 10);
        node = expr_test::make_aggregate(code, type == FldType_Invalid ? nullptr : &info, distinct, &column);
        calc = static_cast<EXPR_UNARY_CALC*>(node.get());
        run = std::make_unique<CalcExecutor>(calc, column);
        // EXPECT and not ASSERT, because the fatal form returns from the function and can't be
        // used in a constructor. The test goes on after a failure here.
        EXPECT_EQ(run->Prepare(), 0);
    }
    // Gives one group's whole record as hex text, result field and stored state together, so that
    // a mismatch can be read byte by byte.
    std::string Record(int key) {
        const std::vector<uint8_t>& r = run->records.at(key);
        return expr_test::hex_bytes(r.data(), r.size());
    }

    ExprPtr node;
    TypedColumn* column = nullptr;
    EXPR_UNARY_CALC* calc = nullptr;
    // Declared last and therefore destroyed first, while the node that the executor works on still
    // exists.
    std::unique_ptr<CalcExecutor> run;
};

TEST(AggregateRecords, StoredStateSize) {
    struct Case {
        uint16_t code;
        FieldType type;
        int size;
    };
    // The state is a 4-byte count followed by the intermediate value as a field with a NULL byte
    // in front. Int gives 4 + 1 + 4 = 9, Double and the date types 4 + 1 + 8 = 13, and a string of
    // length 10 gives 4 + 1 + 11 = 16. COUNT keeps just its 4-byte count.
    const Case cases[] = {
        {Expr_CALC_SUM, FldType_Int, 9},      {Expr_CALC_SUM, FldType_Double, 13},
        {Expr_CALC_AVG, FldType_Int, 9},      {Expr_CALC_MIN, FldType_Date, 13},
        {Expr_CALC_MAX, FldType_String, 16},  {Expr_CALC_COUNT, FldType_Int, 4},
        {Expr_CALC_COUNT, FldType_Double, 4}, {Expr_CALC_COUNT, FldType_Invalid, 4},
        {Expr_CALC_AVG, FldType_Time, 13},    {Expr_CALC_MAX, FldType_Timestamp, 13},
    };
    for (const Case& c : cases) {
        Fixture f(c.code, c.type);
        EXPECT_EQ(f.calc->CalcDataSize(), c.size) << expr_code_name(c.code) << " " << c.type;
    }
}

// Little-endian hosts: the count and the values are in the host's byte order.
TEST(AggregateRecords, StoredBytesAfterGrouping) {
    struct Case {
        uint16_t code;
        FieldType type;
        std::vector<CalcRow> rows;
        int key;
        const char* bytes; // result field, then the stored state
    };
    // Group 1 holds 4, 6 and NULL, group 2 holds NULL and 9. The rows are interleaved, so each
    // group has to be picked up again from its record.
    const std::vector<CalcRow> ints = {{1, "4"}, {2, "null:int"}, {1, "6"}, {2, "9"}, {1, "null:int"}};
    // For SUM of group 1 the bytes read: NULL byte 00, result 10, count 2, NULL byte 00, running
    // sum 10. AVG differs only in its result, 5, as it stores the sum and not the mean. COUNT(*)
    // of group 2 gives 2, for the NULL row counts there.
    const Case cases[] = {
        {Expr_CALC_SUM, FldType_Int, ints, 1, "00 0a 00 00 00 02 00 00 00 00 0a 00 00 00"},
        {Expr_CALC_SUM, FldType_Int, ints, 2, "00 09 00 00 00 01 00 00 00 00 09 00 00 00"},
        {Expr_CALC_AVG, FldType_Int, ints, 1, "00 05 00 00 00 02 00 00 00 00 0a 00 00 00"},
        {Expr_CALC_MIN, FldType_Int, ints, 1, "00 04 00 00 00 02 00 00 00 00 04 00 00 00"},
        {Expr_CALC_MAX, FldType_Int, ints, 1, "00 06 00 00 00 02 00 00 00 00 06 00 00 00"},
        {Expr_CALC_COUNT, FldType_Int, ints, 1, "00 02 00 00 00 02 00 00 00"},
        {Expr_CALC_COUNT, FldType_Invalid, ints, 2, "00 02 00 00 00 02 00 00 00"},
        // A group whose only row is NULL stores a NULL intermediate value.
        {Expr_CALC_SUM, FldType_Int, {{3, "null:int"}}, 3, "01 00 00 00 00 00 00 00 00 01 00 00 00 00"},
        {Expr_CALC_AVG,
         FldType_Double,
         {{1, "1.0"}, {1, "2.0"}},
         1,
         "00 00 00 00 00 00 00 f8 3f 02 00 00 00 00 00 00 00 00 00 00 08 40"},
        {Expr_CALC_MIN,
         FldType_String,
         {{1, "'pear'"}, {1, "'fig'"}},
         1,
         "00 66 69 67 00 00 00 00 00 00 00 00 02 00 00 00 00 66 69 67 00 00 00 00 00 00 00 00"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(expr_code_name(c.code)) + " key " + std::to_string(c.key));
        Fixture f(c.code, c.type);
        ASSERT_EQ(f.run->RunGrouping(c.rows), 0);
        EXPECT_EQ(f.Record(c.key), c.bytes);
    }
}

// Rows of a group arriving after rows of other groups continue from the group's record.
TEST(AggregateRecords, GroupingResultsPerRecord) {
    // Group 1 gets NULL, 5, 2, group 2 gets 3, NULL, 8, and group 3 only NULLs. AVG divides by the
    // non-NULL rows and truncates: 7 / 2 = 3 and 11 / 2 = 5.
    const std::vector<CalcRow> rows = {{1, "null:int"}, {2, "3"}, {1, "5"}, {2, "null:int"},
                                       {3, "null:int"}, {1, "2"}, {2, "8"}, {3, "null:int"}};
    struct Case {
        uint16_t code;
        const char* want[3];
    };
    const Case cases[] = {
        {Expr_CALC_SUM, {"7", "11", "null:int"}}, {Expr_CALC_AVG, {"3", "5", "null:int"}},
        {Expr_CALC_MIN, {"2", "3", "null:int"}},  {Expr_CALC_MAX, {"5", "8", "null:int"}},
        {Expr_CALC_COUNT, {"2", "2", "0"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(expr_code_name(c.code));
        Fixture f(c.code, FldType_Int);
        ASSERT_EQ(f.run->RunGrouping(rows), 0);
        for (int key = 1; key <= 3; key++) {
            // The result field as the temporary table stored it.
            ValPtr v;
            FieldInfo info;
            ASSERT_EQ(f.node->Info(&info), 0);
            // The value needs the node's type before the record is read, since the bytes
            // themselves carry no type.
            ASSERT_EQ(VAL_ENTRY::SetupVAL(&v, &info), 0);
            uint64_t offset = 0;
            // The result field stands at the front of the record, so reading starts at offset 0
            // and takes result_size bytes; the partial state behind it is left alone.
            VAL_ENTRY::GetValue(v.get(), f.run->records.at(key).data(), &offset, f.run->result_size);
            std::string got = expr_test::canonical(v.get());
            if (c.code == Expr_CALC_COUNT && v->Null())
                got = want_text("0"); // the table shows what Result shows
            EXPECT_EQ(got, want_text(c.want[key - 1])) << "key " << key;
        }
    }
}

TEST(AggregateRecords, CombineStoredRecords) {
    // Counts 2 and 3, sums 10 and 20.
    const std::vector<CalcRow> rows = {{1, "4"}, {2, "5"}, {1, "6"}, {2, "7"}, {2, "8"}};
    struct Case {
        uint16_t code;
        const char* row_value; // what the column shows while the records are read
        const char* want;
    };
    // AVG tells combining of sums and counts from a mean of means: 30 / 5 is 6, while the stored
    // means 5 and 6 would give 5. The value in the column must have no effect, so both 8 and NULL
    // are tried; adding it would turn the sum 30 into something else.
    const Case cases[] = {
        {Expr_CALC_SUM, "8", "30"},       {Expr_CALC_SUM, "null:int", "30"}, {Expr_CALC_AVG, "8", "6"},
        {Expr_CALC_AVG, "null:int", "6"}, {Expr_CALC_MIN, "8", "4"},         {Expr_CALC_MAX, "null:int", "8"},
        {Expr_CALC_COUNT, "8", "5"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(expr_code_name(c.code)) + " row " + c.row_value);
        Fixture f(c.code, FldType_Int);
        ASSERT_EQ(f.run->RunGrouping(rows), 0);
        ASSERT_EQ(f.run->RunCombine({1, 2}, {c.row_value, c.row_value}), 0);
        EXPECT_EQ(f.calc->calc_count, 5);
        // The restart for combining leaves a plain node in state 1; once the records have been
        // read it is in state 2.
        EXPECT_EQ(f.calc->calc_state, 2);
        EXPECT_EQ(f.run->ResultText(), want_text(c.want));
        // Combining again from the first record gives the same answer.
        ASSERT_EQ(f.run->RunCombine({2, 1}, {c.row_value, c.row_value}), 0);
        // The count is 5 again and not 10, which shows that the second run started afresh. The
        // records are read in the opposite order this time.
        EXPECT_EQ(f.calc->calc_count, 5);
        EXPECT_EQ(f.run->ResultText(), want_text(c.want));
    }
}

// Stored strings and dates come back whole and combine by their own order.
TEST(AggregateRecords, CombineStringsAndDates) {
    struct Case {
        uint16_t code;
        FieldType type;
        std::vector<CalcRow> rows;
        const char* want;
    };
    const Case cases[] = {
        {Expr_CALC_MIN,
         FldType_String,
         {{1, "'pear'"}, {2, "'apple'"}, {1, "'fig'"}, {3, "null:string"}},
         "'apple'"},
        {Expr_CALC_MAX,
         FldType_String,
         {{1, "'pear'"}, {2, "'apple'"}, {1, "'fig'"}, {3, "null:string"}},
         "'pear'"},
        {Expr_CALC_MAX,
         FldType_Date,
         {{1, "d:2001-03-04"}, {2, "d:2010-01-01"}, {3, "null:date"}},
         "d:2010-01-01"},
        {Expr_CALC_AVG,
         FldType_Date,
         {{1, "d:2000-01-01"}, {2, "d:2000-01-05"}, {3, "null:date"}},
         "d:2000-01-03"},
        {Expr_CALC_SUM, FldType_Time, {{1, "t#5"}, {2, "t#7"}, {3, "null:time"}}, "t#12"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(expr_code_name(c.code)) + " want " + c.want);
        Fixture f(c.code, c.type);
        ASSERT_EQ(f.run->RunGrouping(c.rows), 0);
        // The all-NULL record 3 comes first, so the state taken from it must give way to the first
        // real value and not win as a minimum. The column shows the first row's value for each
        // record, which must not enter the result.
        ASSERT_EQ(f.run->RunCombine({3, 1, 2}, {c.rows[0].value, c.rows[0].value, c.rows[0].value}), 0);
        ValPtr want = expr_test::literal_value(c.want);
        // Starts at a value other than 0, so a Compare that returned success without setting it
        // would still fail the check.
        int cmp = 2;
        ASSERT_EQ(f.calc->Result()->Compare(want.get(), &cmp), 0);
        EXPECT_EQ(cmp, 0) << f.run->ResultText();
        EXPECT_EQ(f.calc->Result()->ValType(), c.type);
    }
}

// A record whose rows were all NULL holds a NULL partial state: it adds nothing, first or later.
TEST(AggregateRecords, NullPartialStatesAreIgnored) {
    // One row per group, so records 1 and 3 hold NULL with count 0, while 2 and 4 hold 5 and 2
    // with count 1.
    const std::vector<CalcRow> rows = {{1, "null:int"}, {2, "5"}, {3, "null:int"}, {4, "2"}};
    struct Case {
        uint16_t code;
        std::vector<int> keys;
        const char* want;
        int count;
    };
    // The counts cover non-NULL rows only: AVG over all four records is (5 + 2) / 2 = 3, not 7 /
    // 4. With nothing but NULL records SUM and AVG stay NULL, and COUNT gives 0.
    const Case cases[] = {
        {Expr_CALC_SUM, {1, 2, 3, 4}, "7", 2},  {Expr_CALC_SUM, {2, 1}, "5", 1},
        {Expr_CALC_AVG, {1, 2, 3, 4}, "3", 2},  {Expr_CALC_MIN, {1, 4, 3, 2}, "2", 2},
        {Expr_CALC_MAX, {3, 1, 2}, "5", 1},     {Expr_CALC_MAX, {2, 3, 4}, "5", 2},
        {Expr_CALC_COUNT, {1, 2, 3}, "1", 1},   {Expr_CALC_SUM, {1, 3}, "null:int", 0},
        {Expr_CALC_AVG, {3, 1}, "null:int", 0}, {Expr_CALC_COUNT, {1, 3}, "0", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(expr_code_name(c.code)) + " want " + c.want);
        Fixture f(c.code, FldType_Int);
        ASSERT_EQ(f.run->RunGrouping(rows), 0);
        ASSERT_EQ(f.run->RunCombine(c.keys, std::vector<std::string>(c.keys.size(), "null:int")), 0);
        EXPECT_EQ(f.run->ResultText(), want_text(c.want));
        EXPECT_EQ(f.calc->calc_count, c.count);
    }
}

// DISTINCT: the temporary table keeps one record per group and distinct value; the group's
// records are then combined, each value taken once.
TEST(AggregateRecords, DistinctRecordsCombine) {
    // The group's values 5, 5, 7, NULL, 5, 7, 2.5 as records keyed by value (NULL: 0).
    struct Case {
        uint16_t code;
        FieldType type;
        const char* want;
        int count;
    };
    // Taken once each, 5 and 7 give SUM 12, AVG 6 and COUNT 2. Taking every row would give a sum
    // of 29 and a count of 5.
    const Case cases[] = {
        {Expr_CALC_SUM, FldType_Int, "12", 2},      {Expr_CALC_AVG, FldType_Int, "6", 2},
        {Expr_CALC_MIN, FldType_Int, "5", 2},       {Expr_CALC_MAX, FldType_Int, "7", 2},
        {Expr_CALC_COUNT, FldType_Int, "2", 2},     {Expr_CALC_AVG, FldType_Double, "6.0", 2},
        {Expr_CALC_SUM, FldType_Double, "12.0", 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(expr_code_name(c.code)) + " " + std::to_string(c.type));
        bool dbl = c.type == FldType_Double;
        std::string five = dbl ? "5.0" : "5", seven = dbl ? "7.0" : "7",
                    null = dbl ? "null:double" : "null:int";
        Fixture f(c.code, c.type, true);
        // The key is the value itself, so equal values fall into one record: three rows go to 5,
        // two to 7, and the NULL goes to 0.
        std::vector<CalcRow> rows = {{5, five}, {5, five}, {7, seven}, {0, null}, {5, five}, {7, seven}};
        ASSERT_EQ(f.run->RunGrouping(rows), 0);
        // Both orders are run on the same node, so the NULL record comes last once and first once,
        // and the second run also has to start clean.
        for (const std::vector<int>& keys : {std::vector<int>{5, 7, 0}, std::vector<int>{0, 7, 5}}) {
            std::vector<std::string> values;
            // Here the column must show the value that belongs to each record. A DISTINCT node
            // restarts in the accumulating state even when records are combined, so it can't be
            // given an arbitrary value as the plain nodes above are.
            for (int k : keys)
                values.push_back(k == 5 ? five : k == 7 ? seven : null);
            ASSERT_EQ(f.run->RunCombine(keys, values), 0);
            EXPECT_EQ(f.run->ResultText(), want_text(c.want));
            EXPECT_EQ(f.calc->calc_count, c.count);
        }
    }
}

// Each group restarts: a DISTINCT node's intermediate value is made anew at its first record.
TEST(AggregateRecords, DistinctGroupsDoNotLeak) {
    Fixture f(Expr_CALC_SUM, FldType_Int, true);
    ASSERT_EQ(f.run->RunGrouping({{1, "3"}, {2, "4"}, {3, "10"}}), 0);
    ASSERT_EQ(f.run->RunCombine({1, 2}, {"3", "4"}), 0);
    EXPECT_EQ(f.run->ResultText(), want_text("7"));
    // If anything of the first group survived the restart, this would give 17 instead of 10.
    ASSERT_EQ(f.run->RunCombine({3}, {"10"}), 0);
    EXPECT_EQ(f.run->ResultText(), want_text("10"));
}

} // namespace
