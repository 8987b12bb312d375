// The counted string: trailing blanks dropped by setters and Concatenate, kept by the constructor,
// the null and length conventions, and allocation failures.
#include <gtest/gtest.h>

#include <string>

#include "common/alloc_seam.h"
#include "driver/base/counted_string.h"
#include "driver/support/trace_file.h"

namespace {

using vrexdrv::String;

// Exercises the driver's string through its setters, constructor, Concatenate and Clear, checking
// both buffer and length after each step. A table of these cases covers the text and length
// conventions. The last test makes chosen allocations fail through the allocation seam, then reads
// the trace to see that the failure was reported.
struct SetCase {
    const char* name;
    const char* text;
    // A character count, or one of the markers String::NTS (ends at the terminator) and
    // String::NULL_DATA (no value, whatever text points to).
    int32_t length;
    const char* stored;
};

// The count applies before the blanks are cut: "ab cd" with 3 gives "ab " and then "ab". Null
// inputs still produce an empty string with a buffer.
TEST(DriverString, SetStringCases) {
    const SetCase cases[] = {
        {"blanks cut", "abc   ", String::NTS, "abc"},
        {"blanks only", "   ", String::NTS, ""},
        {"null text", nullptr, String::NTS, ""},
        {"null data length", "abc", String::NULL_DATA, ""},
        {"nts with blanks", "x  ", String::NTS, "x"},
        {"counted", "abcdef", 3, "abc"},
        {"counted with blank", "ab cd", 3, "ab"},
        {"tab stays", "a\t", String::NTS, "a\t"},
        {"zero length", "abc", 0, ""},
    };
    for (const auto& c : cases) {
        String s;
        ASSERT_EQ(s.SetString(c.text, c.length), 1) << c.name;
        ASSERT_NE(s.Buffer(), nullptr) << c.name << ": a set string has a buffer";
        EXPECT_STREQ(s.Buffer(), c.stored) << c.name;
        EXPECT_EQ(s.Length(), std::string(c.stored).size()) << c.name;
    }
}

TEST(DriverString, AllFormsAgree) {
    String from_nts, from_16, from_32, from_string;
    from_nts.SetString("ab  ");
    // The casts below pick the 16-bit and 32-bit overloads. Their count of 4 includes both blanks,
    // which must be cut as in the uncounted form.
    from_16.SetString("ab  ", static_cast<int16_t>(4));
    from_32.SetString("ab  ", static_cast<int32_t>(4));
    from_string.SetString(from_nts);
    for (const String* s : {&from_nts, &from_16, &from_32, &from_string}) {
        EXPECT_STREQ(s->Buffer(), "ab");
        EXPECT_EQ(s->Length(), 2u);
    }
}

TEST(DriverString, ConstructorKeepsTrailingBlanks) {
    String s("ab ");
    EXPECT_EQ(s.Length(), 3u);
    // Unlike SetString with null, constructing from null allocates no buffer.
    String none(nullptr);
    EXPECT_EQ(none.Buffer(), nullptr);
    EXPECT_EQ(String().Buffer(), nullptr);
}

TEST(DriverString, ConcatenateDropsOnlyTheAppendedBlanks) {
    String s("ab ");
    ASSERT_EQ(s.Concatenate("cd  "), 1);
    EXPECT_STREQ(s.Buffer(), "ab cd");
    // Three characters kept from "ab " plus two from "cd  ". The blank already stored is now
    // inside the text and stays.
    EXPECT_EQ(s.Length(), 5u);
    ASSERT_EQ(s.Concatenate(static_cast<const char*>(nullptr)), 1);
    EXPECT_STREQ(s.Buffer(), "ab cd");
    String tail;
    tail.SetString("ef");
    ASSERT_EQ(s.Concatenate(tail), 1);
    EXPECT_STREQ(s.Buffer(), "ab cdef");
    String empty;
    ASSERT_EQ(empty.Concatenate("x "), 1);
    EXPECT_STREQ(empty.Buffer(), "x");
}

TEST(DriverString, ClearFreesTheBuffer) {
    String s;
    s.SetString("abc");
    s.Clear();
    EXPECT_EQ(s.Buffer(), nullptr);
    EXPECT_EQ(s.Length(), 0u);
}

TEST(DriverString, AllocationFailuresAnswerZeroAndTrace) {
    vrex_test::DriverTrace trace("X2");
    String s;
    s.SetString("keep");
    // Arms the next allocation to fail; it is armed again for the setter.
    alloc_seam_fail_nth(1);
    EXPECT_EQ(s.Concatenate("more"), 0);
    EXPECT_STREQ(s.Buffer(), "keep") << "a failed Concatenate leaves the string";
    alloc_seam_fail_nth(1);
    EXPECT_EQ(s.SetString("other"), 0);
    EXPECT_EQ(s.Buffer(), nullptr) << "a failed setter leaves the string empty without buffer";
    EXPECT_EQ(s.Length(), 0u);
    const std::string t = trace.text();
    EXPECT_NE(t.find("X2: String::Concatenate() failed, line="), std::string::npos) << t;
    // The traced size includes the terminator: "keep" and "more" need 4 + 4 + 1 = 9, and "other"
    // needs 5 + 1 = 6.
    EXPECT_NE(t.find(", alloc=9"), std::string::npos) << t;
    EXPECT_NE(t.find("X2: String::SetString() failed, line="), std::string::npos) << t;
    EXPECT_NE(t.find(", alloc=6"), std::string::npos) << t;
}

} // namespace
