// The in-place string operations and the LIKE matcher.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <random>
#include <string>

#include "engine/util/nls_ctype.h"
#include "engine/util/qstatus.h"
#include "expr/like_match.h"
#include "expr/values/val_setup.h"
#include "fuzz/expr/value_fuzz.h"

namespace {

// Runs in-place edits of string values and the LIKE matcher against tables of expected results.
// For each edit row a fresh value is built, a lambda edits it, and the text, stored length and
// null flag are compared. Further tests pin what the tables leave out: exact buffer sizes, a
// refused edit that must leave the value alone, search positions, charset-dependent shifts and
// panics. The matcher is also compared with a reference implementation on random short inputs and
// run on a long subject where heavy backtracking would show.
ValPtr make(const char* text) {
    ValPtr v;
    EXPECT_EQ(SetupSTRING_VAL(&v, text), 0);
    return v;
}

// Unchecked downcast, so the value must have been set up as a string. The pointer is borrowed and
// lives as long as the ValPtr.
STRING_VAL_ENTRY* str(const ValPtr& v) {
    return static_cast<STRING_VAL_ENTRY*>(v.get());
}

struct OpCase {
    const char* name;
    const char* before;
    std::function<void(STRING_VAL_ENTRY*)> op;
    const char* after;
};

// Positions count from zero and a count past the end is clipped: Replace(3, 5, "Z") on "abcde"
// drops just "de" and gives "abcZ". A start beyond the end appends, so Replace(9, 0, "Z") gives
// "abcdeZ". ReplaceAll takes matches from the left without overlap and does not search inserted
// text again, which is why "a" to "aa" ends at "baanaanaa".
const OpCase kOps[] = {
    {"append", "ab", [](STRING_VAL_ENTRY* s) { EXPECT_EQ(s->Append("cd"), 0); }, "abcd"},
    {"append_null_text", "ab", [](STRING_VAL_ENTRY* s) { EXPECT_EQ(s->Append(nullptr), 0); }, "ab"},
    {"replace_inside", "abcde", [](STRING_VAL_ENTRY* s) { EXPECT_EQ(s->Replace(2, 1, "XY"), 0); }, "abXYde"},
    {"replace_shrinks", "abcde", [](STRING_VAL_ENTRY* s) { EXPECT_EQ(s->Replace(1, 3, ""), 0); }, "ae"},
    {"replace_past_end", "abcde", [](STRING_VAL_ENTRY* s) { EXPECT_EQ(s->Replace(3, 5, "Z"), 0); }, "abcZ"},
    {"replace_to_end", "abcde", [](STRING_VAL_ENTRY* s) { EXPECT_EQ(s->Replace(3, 2, "Z"), 0); }, "abcZ"},
    {"replace_beyond", "abcde", [](STRING_VAL_ENTRY* s) { EXPECT_EQ(s->Replace(9, 0, "Z"), 0); }, "abcdeZ"},
    {"replace_all_grows", "banana", [](STRING_VAL_ENTRY* s) { EXPECT_EQ(s->ReplaceAll("a", "aa"), 0); },
     "baanaanaa"},
    {"replace_all_shrinks", "aaaa", [](STRING_VAL_ENTRY* s) { EXPECT_EQ(s->ReplaceAll("aa", "b"), 0); },
     "bb"},
    {"replace_all_same_length", "abab", [](STRING_VAL_ENTRY* s) { EXPECT_EQ(s->ReplaceAll("ab", "xy"), 0); },
     "xyxy"},
    {"replace_all_removes", "a-b-c", [](STRING_VAL_ENTRY* s) { EXPECT_EQ(s->ReplaceAll("-", nullptr), 0); },
     "abc"},
    {"replace_all_empty_pattern", "abc", [](STRING_VAL_ENTRY* s) { EXPECT_EQ(s->ReplaceAll("", "x"), 0); },
     "abc"},
    {"replace_all_on_empty", "", [](STRING_VAL_ENTRY* s) { EXPECT_EQ(s->ReplaceAll("x", "y"), 0); }, ""},
    {"truncate", "abcd", [](STRING_VAL_ENTRY* s) { EXPECT_STREQ(s->Truncate(2), "ab"); }, "ab"},
    {"truncate_longer", "abcd", [](STRING_VAL_ENTRY* s) { s->Truncate(9); }, "abcd"},
    {"keep_right", "abcd", [](STRING_VAL_ENTRY* s) { s->KeepRight(2); }, "cd"},
    {"keep_right_longer", "abcd", [](STRING_VAL_ENTRY* s) { s->KeepRight(9); }, "abcd"},
    {"keep_right_zero", "abcd", [](STRING_VAL_ENTRY* s) { s->KeepRight(0); }, ""},
    {"substring", "abcd", [](STRING_VAL_ENTRY* s) { s->Substring(1, 2); }, "bc"},
    {"substring_to_end", "abcd", [](STRING_VAL_ENTRY* s) { s->Substring(3, 9); }, "d"},
    {"substring_at_end", "abcd", [](STRING_VAL_ENTRY* s) { s->Substring(4, 1); }, ""},
    {"substring_from_start", "abcd", [](STRING_VAL_ENTRY* s) { s->Substring(0, 2); }, "ab"},
    {"substring_huge_count", "abcd", [](STRING_VAL_ENTRY* s) { s->Substring(1, UINT64_MAX); }, "bcd"},
    {"trim_left", "  a b ", [](STRING_VAL_ENTRY* s) { s->TrimLeft(); }, "a b "},
    {"trim_right", "  a b ", [](STRING_VAL_ENTRY* s) { s->TrimRight(); }, "  a b"},
    {"trim_only_blanks", "   ", [](STRING_VAL_ENTRY* s) { s->TrimLeft(); }, ""},
    {"trim_keeps_tabs", "\ta\t",
     [](STRING_VAL_ENTRY* s) {
         // Both ends are trimmed, yet the tabs stay: only blanks count as trimmable.
         s->TrimLeft();
         s->TrimRight();
     },
     "\ta\t"},
};

TEST(StringOps, InPlaceEditsByTable) {
    for (const OpCase& c : kOps) {
        // Names the row in failures raised inside the lambda as well as in the checks below.
        SCOPED_TRACE(c.name);
        ValPtr v = make(c.before);
        c.op(str(v));
        EXPECT_STREQ(str(v)->Text(), c.after);
        // The length is stored apart from the text, so an edit that moves the terminator but
        // forgets the length would pass the text check alone.
        EXPECT_EQ(str(v)->length, std::strlen(c.after));
        EXPECT_FALSE(v->Null());
    }
}

// Capacity is the length plus one byte for the terminator: "abc" has 4, "abcde" 6, "aXYZcde" 8 and
// "aXYzzcde" 9. Growing reserves no spare room.
TEST(StringOps, GrowthIsExactAndKeepsTheText) {
    ValPtr v = make("abc");
    EXPECT_EQ(str(v)->capacity, 4u);
    ASSERT_EQ(str(v)->Append("de"), 0);
    EXPECT_EQ(str(v)->capacity, 6u);
    ASSERT_EQ(str(v)->Replace(1, 1, "XYZ"), 0);
    EXPECT_STREQ(str(v)->sv, "aXYZcde");
    EXPECT_EQ(str(v)->capacity, 8u);
    ASSERT_EQ(str(v)->ReplaceAll("Z", "zz"), 0);
    EXPECT_STREQ(str(v)->sv, "aXYzzcde");
    EXPECT_EQ(str(v)->capacity, 9u);
    // Shortening keeps the 9-byte buffer, so the next append, which needs 3 bytes, reuses it.
    str(v)->Truncate(1);
    ASSERT_EQ(str(v)->Append("b"), 0); // fits: no new buffer
    EXPECT_EQ(str(v)->capacity, 9u);
}

TEST(StringOps, AppendMakesANullValueNonNull) {
    ValPtr v;
    ASSERT_EQ(SetupSTRING_VAL(&v), 0);
    ASSERT_EQ(str(v)->Append("x"), 0);
    EXPECT_FALSE(v->Null());
    EXPECT_STREQ(str(v)->sv, "x");
}

TEST(StringOps, ReplaceAllThatWouldGrowTooFarLeavesTheValue) {
    ValPtr v;
    ASSERT_EQ(SetupSTRING_VAL(&v, 'a', 1000), 0);
    // Replacing 1000 letters by MAX / 500 characters each asks for about twice the maximum length.
    // The size has to be refused before the text is touched, or the two checks at the end would
    // fail.
    std::string huge(STRING_VAL_MAX_LENGTH / 500, 'b');
    EXPECT_EQ(str(v)->ReplaceAll("a", huge.c_str()), Q_NOMEMORY);
    EXPECT_EQ(str(v)->length, 1000u);
    EXPECT_EQ(std::string(str(v)->sv), std::string(1000, 'a'));
}

// Find returns a zero-based position at or after the start, or -1. An empty or null pattern
// matches at the start itself, even past the end: 7 for a text of six characters.
TEST(StringOps, Find) {
    ValPtr v = make("abcabc");
    EXPECT_EQ(str(v)->Find("c", 0), 2);
    EXPECT_EQ(str(v)->Find("c", 3), 5);
    EXPECT_EQ(str(v)->Find("", 7), 7);
    EXPECT_EQ(str(v)->Find("x", 7), -1);
    EXPECT_EQ(str(v)->Find("", 2), 2);
    EXPECT_EQ(str(v)->Find("abc", 1), 3);
    EXPECT_EQ(str(v)->Find("x", 0), -1);
    EXPECT_EQ(str(v)->Find(nullptr, 4), 4);
    ValPtr none;
    SetupSTRING_VAL(&none);
    EXPECT_EQ(str(none)->Find("", 0), 0);
    EXPECT_EQ(str(none)->Find("a", 0), -1);
}

TEST(StringOps, ShiftsAndDisplayWidth) {
    // The shift of the byte E9 to C9 and back holds in this charset, so it is set before the value
    // is shifted.
    nls_set_charset("ISO8859-1");
    ValPtr v = make("aBc\xE9");
    str(v)->Upshift();
    EXPECT_STREQ(str(v)->sv, "ABC\xC9");
    str(v)->Downshift();
    EXPECT_STREQ(str(v)->sv, "abc\xE9");
    EXPECT_EQ(str(v)->length, 4u);
    EXPECT_EQ(str(v)->DisplayWidth(), 4u);
    str(v)->width = 10;
    EXPECT_EQ(str(v)->DisplayWidth(), 10u);
}

TEST(StringOps, LikeOnTheValue) {
    ValPtr v = make("abc");
    EXPECT_TRUE(str(v)->Like("a%", '\0'));
    EXPECT_FALSE(str(v)->Like("b%", '\0'));
    // A value set up without text is matched as an empty string: "%" accepts it, "_" needs one
    // character.
    ValPtr empty;
    SetupSTRING_VAL(&empty);
    EXPECT_TRUE(str(empty)->Like("%", '\0'));
    EXPECT_FALSE(str(empty)->Like("_", '\0'));
}

TEST(StringOpsDeathTest, TextWithoutBufferPanics) {
    ValPtr v;
    SetupSTRING_VAL(&v);
    str(v)->length = 3; // a broken value: a length without a buffer
    EXPECT_DEATH(str(v)->Append("x"), "panic: sv");
}

TEST(StringOpsDeathTest, ConcatenationToAnotherTypePanics) {
    // The first call has a right operand but a result type that is not string; the other two lack
    // the operand, and each must stop at the matching check.
    ValPtr l = make("a");
    ValPtr r = make("b");
    ValPtr out;
    EXPECT_DEATH(l->Cat(r.get(), &out, FldType_Int), "panic: type == FldType_String");
    EXPECT_DEATH(l->Cat(nullptr, &out, FldType_Invalid), "panic: right");
    EXPECT_DEATH(l->Add(nullptr, &out, FldType_Invalid), "panic: right");
}

struct LikeCase {
    const char* subject;
    const char* pattern;
    char escape;
    bool match;
};

// With escape '\\' the pattern "%\\%" demands a literal percent sign at the end, so "ab%" matches
// and "a%b" does not. An escape that ends the pattern stands for itself: "a\\" matches only the
// subject with the trailing backslash.
const LikeCase kLike[] = {
    {"abc", "a%", '\0', true},
    {"abc", "_b_", '\0', true},
    {"ab", "a_c", '\0', false},
    {"a%b", "%\\%", '\\', false},
    {"ab%", "%\\%", '\\', true},
    {"a", "a\\", '\\', false},
    {"a\\", "a\\", '\\', true},
    {"", "%", '\0', true},
    {"", "", '\0', true},
    {"a", "", '\0', false},
    {"", "_", '\0', false},
    {"abc", "abc", '\0', true},
    {"abc", "ABC", '\0', false},
    {"abc", "%%%", '\0', true},
    {"abc", "a%c", '\0', true},
    {"abc", "a%b", '\0', false},
    {"aXbXc", "%X%X%", '\0', true},
    {"abcbc", "%bc", '\0', true},
    {"ab_", "ab!_", '!', true},
    {"abx", "ab!_", '!', false},
    {"a%", "a%%", '\0', true},
    {"mississippi", "%iss%ppi", '\0', true},
    {"mississippi", "%iss%pp", '\0', false},
    {"a_b", "%!_%", '!', true},
    {"ab", "%!_%", '!', false},
    {"ab", "a%_", '\0', true},
    {"a", "a%_", '\0', false},
    {"\xE9t\xE9", "_t_", '\0', true},
    {"a%", "a\\%", '\\', true},
    {"ab", "a\\%", '\\', false},
    {"a\\b", "a\\\\b", '\\', true},
    {"ab", "a%%b", '\0', true},
};

TEST(LikeMatch, Table) {
    for (const LikeCase& c : kLike)
        EXPECT_EQ(like_match(c.subject, c.pattern, c.escape), c.match)
            << "'" << c.subject << "' LIKE '" << c.pattern << "' escape " << int(c.escape);
    // Null subject and pattern count as empty texts.
    EXPECT_TRUE(like_match(nullptr, nullptr, '\0'));
    EXPECT_TRUE(like_match(nullptr, "%", '\0'));
}

TEST(LikeMatch, AgreesWithTheRecursiveDefinition) {
    // The fixed seed repeats the same inputs on every run, so a failure can be reproduced.
    std::mt19937 rng(1234);
    // Five characters make wildcards, escapes and literals meet often. The index is taken modulo
    // 5, which keeps the terminator out.
    const char alphabet[] = "ab%_!";
    for (int i = 0; i < 20000; i++) {
        std::string s, p;
        for (int n = rng() % 8; n > 0; n--)
            s += "ab%_!"[rng() % 5];
        for (int n = rng() % 8; n > 0; n--)
            p += alphabet[rng() % 5];
        char esc = (rng() % 2) ? '!' : '\0';
        ASSERT_EQ(like_match(s.c_str(), p.c_str(), esc), like_match_reference(s.c_str(), p.c_str(), esc))
            << "'" << s << "' LIKE '" << p << "' escape " << int(esc);
    }
}

TEST(LikeMatch, ManyPercentRunsStayLinearInThePattern) {
    // The subject has no 'b', so the first pattern can fail only after the search is exhausted.
    // Retrying every earlier percent sign would multiply the work with each one.
    std::string subject(20000, 'a');
    EXPECT_FALSE(like_match(subject.c_str(), "%a%a%a%a%a%a%a%a%b", '\0'));
    EXPECT_TRUE(like_match(subject.c_str(), "%a%a%a%a%a%a%a%a%a", '\0'));
}

} // namespace
