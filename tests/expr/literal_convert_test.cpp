// The conversion of string literals that meet a number or a date.
#include <gtest/gtest.h>

#include "expr/harness/literal.h"
#include "expr/harness/test_nodes.h"
#include "expr/values/val_setup.h"
#include "expr/values/val_type_rules.h"

namespace {

using expr_test::canonical;

// Checks two conversions, one towards numbers and one towards dates and times, by what they leave
// in the expression and in the FieldInfo passed along. Table rows go through check, which makes a
// fresh string literal per row; separate tests cover placeholders, nodes that hold no text, and
// null arguments. Text that cannot be converted is no failure here: the call still returns 0, the
// string stays and the info type stays FldType_Invalid, so the info is what tells a caller that
// something changed.
struct Case {
    const char* text;
    const char* want;    // canonical value after the conversion
    FieldType info_type; // the description written, FldType_Invalid when none
};

// Runs convert on a String literal holding text; checks the value and the info.
void check(int (*convert)(ExprPtr*, FieldInfo*), const Case& c) {
    SCOPED_TRACE(std::string("text '") + c.text + "'");
    ValPtr v;
    ASSERT_EQ(SetupSTRING_VAL(&v, c.text), 0);
    // Ownership moves to an ExprPtr because convert takes its address and may put another node
    // there; the result is therefore read back from expr.
    ExprPtr expr(v.release());
    FieldInfo info;
    EXPECT_EQ(convert(&expr, &info), 0);
    ASSERT_NE(expr, nullptr);
    EXPECT_EQ(canonical(static_cast<VAL_ENTRY*>(expr.get())), c.want);
    EXPECT_EQ(info.type, c.info_type);
}

// The int limits stay int, and -2147483649, one below the lower limit, becomes a double. Comma and
// point both work as the decimal sign, but only once. A leading blank is accepted and a trailing
// one is not; the empty text gives 0 while a lone blank stays text.
const Case kNumbers[] = {
    {"12", "int:12", FldType_Int},
    {" 7", "int:7", FldType_Int},
    {"-7", "int:-7", FldType_Int},
    {"+7", "int:7", FldType_Int},
    {"", "int:0", FldType_Int},
    {"2147483647", "int:2147483647", FldType_Int},
    {"-2147483648", "int:-2147483648", FldType_Int},
    {"3000000000", "double:3000000000", FldType_Double},
    {"-2147483649", "double:-2147483649", FldType_Double},
    {"1,5", "double:1.5", FldType_Double},
    {"1.5", "double:1.5", FldType_Double},
    {" -2.5e3", "double:-2500", FldType_Double},
    {"1e400", "string:'1e400'", FldType_Invalid}, // a range error leaves the text
    {"abc", "string:'abc'", FldType_Invalid},
    {"1,5x", "string:'1,5x'", FldType_Invalid},
    {"1,5,6", "string:'1,5,6'", FldType_Invalid},
    {"7 ", "string:'7 '", FldType_Invalid},
    {" ", "string:' '", FldType_Invalid},
    {"+", "string:'+'", FldType_Invalid},
};

TEST(LiteralConversion, Numbers) {
    for (const Case& c : kNumbers)
        check(convert_literal_number, c);
}

// The numbers are seconds: 2001-02-03 is day 11356 after 1970-01-01, and 11356 * 86400 =
// 981158400. 04:05:06 is 14400 + 300 + 6 = 14706, and the timestamp is the sum of both. A valid
// date followed by a bad rest is not kept in part; the whole text stays.
const Case kDates[] = {
    {"2001-02-03", "d#981158400", FldType_Date},
    {"2001-02-03 04:05:06", "ts#981173106", FldType_Timestamp},
    {"20010203", "d#981158400", FldType_Date},
    {"04:05:06", "t#14706", FldType_Time},
    {"", "int:0", FldType_Int},
    {"2001-02-30", "string:'2001-02-30'", FldType_Invalid},
    {"2001-02-03 x", "string:'2001-02-03 x'", FldType_Invalid},
    {"2001-02-03 25:00:00", "string:'2001-02-03 25:00:00'", FldType_Invalid},
    {"abc", "string:'abc'", FldType_Invalid},
};

TEST(LiteralConversion, DatesTimesAndTimestamps) {
    for (const Case& c : kDates)
        check(convert_literal_datetime, c);
}

TEST(LiteralConversion, PlaceholderBoundToAStringIsConvertedInPlace) {
    ValPtr p;
    ASSERT_EQ(SetupPARAM_VAL(&p), 0);
    auto* param = static_cast<PARAM_VAL_ENTRY*>(p.get());
    ASSERT_EQ(SetupSTRING_VAL(&param->bound, "42"), 0);
    ExprPtr expr(p.release());
    FieldInfo info;
    EXPECT_EQ(convert_literal_number(&expr, &info), 0);
    // The placeholder node itself must survive, since only its bound value is swapped; param would
    // dangle if the node were replaced.
    EXPECT_EQ(expr.get(), static_cast<EXPR*>(param));
    EXPECT_EQ(canonical(param->bound.get()), "int:42");
    EXPECT_EQ(info.type, FldType_Int);
}

// A placeholder bound to a NULL text (a NULL parameter of a character type) becomes a NULL
// number for both conversions, not the 0 the empty text reads as.
TEST(LiteralConversion, PlaceholderBoundToANullStringBecomesANullNumber) {
    using Convert = int (*)(ExprPtr*, FieldInfo*);
    for (Convert convert : {Convert{convert_literal_number}, Convert{convert_literal_datetime}}) {
        ValPtr p;
        ASSERT_EQ(SetupPARAM_VAL(&p), 0);
        auto* param = static_cast<PARAM_VAL_ENTRY*>(p.get());
        // Without a text argument the string is NULL, which the next line makes sure of; an empty
        // text would lead to int:0 instead.
        ASSERT_EQ(SetupSTRING_VAL(&param->bound), 0);
        ASSERT_TRUE(param->bound->Null());
        ExprPtr expr(p.release());
        FieldInfo info;
        EXPECT_EQ(convert(&expr, &info), 0);
        EXPECT_EQ(expr.get(), static_cast<EXPR*>(param));
        EXPECT_EQ(canonical(param->bound.get()), "null:int");
        EXPECT_EQ(info.type, FldType_Int);
    }
}

TEST(LiteralConversion, OtherNodesAreLeftAlone) {
    // One info passes through all four calls, so the type check at the end covers them together.
    FieldInfo info;
    ExprPtr column(new expr_test::TestColumn(1));
    EXPR* before = column.get();
    EXPECT_EQ(convert_literal_number(&column, &info), 0);
    EXPECT_EQ(convert_literal_datetime(&column, &info), 0);
    EXPECT_EQ(column.get(), before);
    ValPtr v;
    SetupINT_VAL(&v, 5);
    ExprPtr number(v.release());
    EXPECT_EQ(convert_literal_datetime(&number, &info), 0);
    EXPECT_EQ(canonical(static_cast<VAL_ENTRY*>(number.get())), "int:5");
    ValPtr p;
    SetupPARAM_VAL(&p);
    ExprPtr unbound(p.release());
    EXPECT_EQ(convert_literal_number(&unbound, &info), 0);
    EXPECT_EQ(info.type, FldType_Invalid);
}

TEST(LiteralConversionDeathTest, NullArgumentsPanic) {
    FieldInfo info;
    // A valid pointer to an empty ExprPtr, which has its own check apart from the null pointer:
    // the panic names *expr instead of expr.
    ExprPtr none;
    EXPECT_DEATH(convert_literal_number(nullptr, &info), "panic: expr");
    EXPECT_DEATH(convert_literal_number(&none, &info), "panic: \\*expr");
    ValPtr v;
    SetupSTRING_VAL(&v, "1");
    ExprPtr one(v.release());
    EXPECT_DEATH(convert_literal_datetime(&one, nullptr), "panic: info");
}

} // namespace
