// The result setters of EXPR: every value form under no forced type and under every forced type,
// and their failures.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>

#include "engine/util/qstatus.h"
#include "expr/harness/literal.h"
#include "expr/harness/test_nodes.h"

namespace {

using expr_test::canonical;
using expr_test::TestColumn;

// Checks how an EXPR stores a value as its result and converts it when a type has been forced on
// the node. A table pairs each setter call with the text wanted under no forced type and under six
// forced ones, and one loop runs the pairs, each on a new node. The later tests cover what the
// table cannot show: when the result object is kept, what state a failed allocation leaves, how an
// empty string differs from a null, and the panic.
constexpr xtime_t kDate = 946684800;  // 2000-01-01
constexpr xtime_t kStamp = 946729805; // 2000-01-01 12:30:05
// Same layout as the text the loop builds from a non-zero return code and q_info, so a clash must
// match in both code and message.
constexpr const char* kClash = "error 48 'string value cannot take the forced type'";

struct Form {
    const char* name;
    // A lambda per form lets the argument types pick the SetValue overload at compile time; 0
    // means success.
    std::function<int(EXPR&)> set;
    // Wanted result under no forced type, String, Int, Double, Date, Time, Timestamp.
    const char* want[7];
};

// A null turns into a null of the forced type, and 2.5 loses its fraction in Int and the date
// types. Under String a value takes its display text: 3661 seconds is 1 * 3600 + 1 * 60 + 1, so
// '01:01:01'. String forms clash with the other types even when null.
const Form kForms[] = {
    {"null_int",
     [](EXPR& e) { return e.SetValue(NullVal{FldType_Int}); },
     {"null:int", "null:string", "null:int", "null:double", "null:date", "null:time", "null:ts"}},
    {"int",
     [](EXPR& e) { return e.SetValue(5); },
     {"int:5", "string:'5'", "int:5", "double:5", "d#5", "t#5", "ts#5"}},
    {"null_double",
     [](EXPR& e) { return e.SetValue(NullVal{FldType_Double}); },
     {"null:double", "null:string", "null:int", "null:double", "null:date", "null:time", "null:ts"}},
    {"double",
     [](EXPR& e) { return e.SetValue(2.5); },
     {"double:2.5", "string:'2.5'", "int:2", "double:2.5", "d#2", "t#2", "ts#2"}},
    {"null_date",
     [](EXPR& e) { return e.SetValue(NullVal{FldType_Date}); },
     {"null:date", "null:string", "null:int", "null:double", "null:date", "null:time", "null:ts"}},
    {"date",
     [](EXPR& e) { return e.SetValue(DateVal{kDate}); },
     {"d#946684800", "string:'2000-01-01'", "int:946684800", "double:946684800", "d#946684800", "t#946684800",
      "ts#946684800"}},
    {"null_time",
     [](EXPR& e) { return e.SetValue(NullVal{FldType_Time}); },
     {"null:time", "null:string", "null:int", "null:double", "null:date", "null:time", "null:ts"}},
    {"time",
     [](EXPR& e) { return e.SetValue(TimeVal{3661}); },
     {"t#3661", "string:'01:01:01'", "int:3661", "double:3661", "d#3661", "t#3661", "ts#3661"}},
    {"null_timestamp",
     [](EXPR& e) { return e.SetValue(NullVal{FldType_Timestamp}); },
     {"null:ts", "null:string", "null:int", "null:double", "null:date", "null:time", "null:ts"}},
    {"timestamp",
     [](EXPR& e) { return e.SetValue(TimestampVal{kStamp}); },
     {"ts#946729805", "string:'2000-01-01 12:30:05'", "int:946729805", "double:946729805", "d#946729805",
      "t#946729805", "ts#946729805"}},
    {"null_string",
     [](EXPR& e) { return e.SetValue(NullVal{FldType_String}); },
     {"null:string", "null:string", kClash, kClash, kClash, kClash, kClash}},
    {"text",
     [](EXPR& e) { return e.SetValue("abc"); },
     {"string:'abc'", "string:'abc'", kClash, kClash, kClash, kClash, kClash}},
    {"buffer",
     [](EXPR& e) { return e.SetValue("abcdef", uint64_t{3}); },
     {"string:'abc'", "string:'abc'", kClash, kClash, kClash, kClash, kClash}},
    {"fill",
     [](EXPR& e) { return e.SetValue('x', uint64_t{3}); },
     {"string:'xxx'", "string:'xxx'", kClash, kClash, kClash, kClash, kClash}},
};

// Parallel to Form::want: index f selects both the forced type and the wanted text, so the two
// orders and the loop bound of 7 must change together. FldType_Invalid marks the run without
// SetInfo().
const FieldType kForced[] = {FldType_Invalid, FldType_String, FldType_Int,      FldType_Double,
                             FldType_Date,    FldType_Time,   FldType_Timestamp};

TEST(ExprSetValue, EveryFormUnderEveryForcedType) {
    for (const Form& form : kForms) {
        for (int f = 0; f < 7; f++) {
            SCOPED_TRACE(std::string(form.name) + " forced " + std::to_string(kForced[f]));
            TestColumn node;
            if (kForced[f] != FldType_Invalid) {
                ASSERT_TRUE(node.SetInfo(kForced[f], 10, nullptr));
            }
            // Cleared so that a setter failing without a message shows '' here, not the text of an
            // earlier clash.
            q_info[0] = '\0';
            int rc = form.set(node);
            std::string got = rc == 0 ? canonical(node.result.get())
                                      : "error " + std::to_string(rc) + " '" + std::string(q_info) + "'";
            EXPECT_EQ(got, form.want[f]);
        }
    }
}

TEST(ExprSetValue, ReusesTheResultOfTheSameType) {
    TestColumn node;
    ASSERT_EQ(node.SetValue(1), 0);
    VAL_ENTRY* first = node.result.get();
    // Type alone decides reuse: an Int null and an Int value share one entry, so the pointer must
    // survive going to null and back.
    ASSERT_EQ(node.SetValue(NullVal{FldType_Int}), 0);
    EXPECT_EQ(node.result.get(), first);
    EXPECT_EQ(canonical(node.result.get()), "null:int");
    ASSERT_EQ(node.SetValue(7), 0);
    EXPECT_EQ(node.result.get(), first);
    // A String cannot live in the Int entry, so from here on only the text is compared and first
    // is not used again.
    ASSERT_EQ(node.SetValue("x"), 0);
    EXPECT_EQ(canonical(node.result.get()), "string:'x'");
}

TEST(ExprSetValue, StringThatCannotBeStoredReportsNoMemory) {
    TestColumn node;
    q_info[0] = '\0';
    // A fill of UINT64_MAX bytes cannot be allocated; the failure must show in the return code and
    // in q_status.
    EXPECT_EQ(node.SetValue('x', UINT64_MAX), Q_NOMEMORY);
    EXPECT_EQ(q_status, Q_NOMEMORY);
    ASSERT_NE(node.result, nullptr);
    auto* s = static_cast<STRING_VAL_ENTRY*>(node.result.get());
    EXPECT_TRUE(s->Null());
    EXPECT_EQ(s->length, 0u);
    EXPECT_EQ(s->capacity, 0u);
    // The emptied entry has to stay usable. s is read again after this call, which relies on the
    // String entry being reused.
    EXPECT_EQ(node.SetValue("after"), 0);
    EXPECT_EQ(canonical(s), "string:'after'");
}

TEST(ExprSetValue, FillWithTheNulByteIsEmptyNotNull) {
    TestColumn node;
    ASSERT_EQ(node.SetValue('\0', uint64_t{5}), 0);
    EXPECT_EQ(canonical(node.result.get()), "string:''");
    // A null pointer stores an empty string; the null String of the table comes from NullVal
    // instead.
    ASSERT_EQ(node.SetValue(static_cast<const char*>(nullptr)), 0);
    EXPECT_EQ(canonical(node.result.get()), "string:''");
}

TEST(ExprSetValueDeathTest, NullFormOfNoValueTypePanics) {
    TestColumn node;
    // The panic ends the process, so the call runs in a child process and its error output is
    // matched.
    EXPECT_DEATH(node.SetValue(NullVal{FldType_Param}), "panic: EXPR::SetValue invalid type");
}

} // namespace
