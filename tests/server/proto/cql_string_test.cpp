// The counted string: assignment, equality, ordering, list lookup and LIKE matching.
#include <gtest/gtest.h>

#include <string>

#include "common/alloc_seam.h"
#include "server/proto/cql_string.h"

namespace {

// Pins down the counted String and the LikeMatch function through direct checks and tables of
// cases. The length bounds a String's content, so it may hold zero bytes, while a terminator after
// the last byte still lets Data() be read as C text. A String without a buffer behaves as empty
// text in comparisons, but not as a LIKE pattern. Compare and the LIKE functions answer with
// numbers in which 0 means equal or matching, so their results must not be read as booleans.
TEST(CqlString, AssignmentsCopyAndEmptyForms) {
    String s;
    EXPECT_TRUE(s.IsEmpty());
    EXPECT_EQ(s.Data(), nullptr);
    s = "abc";
    EXPECT_EQ(s.Length(), 3u);
    EXPECT_STREQ(s.Data(), "abc");
    s = nullptr;
    EXPECT_TRUE(s.IsEmpty());
    EXPECT_TRUE(s == "");
    // The explicit length keeps the embedded zero byte; measured as C text the same literal would
    // have length 1.
    ASSERT_TRUE(s.SetString("a\0b", 3));
    EXPECT_EQ(s.Length(), 3u);
    EXPECT_EQ(s.Data()[3], '\0');
    EXPECT_EQ(std::string(s.Data(), 3), std::string("a\0b", 3));
    String t;
    ASSERT_TRUE(t.SetString(s));
    EXPECT_EQ(t.Compare(s), 0);
    ASSERT_TRUE(t.SetString(t)); // self-assignment keeps the value
    EXPECT_EQ(t.Length(), 3u);
    t.Clear();
    EXPECT_TRUE(t.IsEmpty());
    EXPECT_EQ(t.Length(), 0u);
}

TEST(CqlString, FailedCopyLeavesTheStringEmpty) {
    String s;
    s = "old";
    // Makes the next allocation fail. SetString reports that by returning false, but the
    // assignment operator further down has no such result, so an empty string is the only sign a
    // caller gets there. The old value is not kept in its place.
    alloc_seam_fail_nth(1);
    EXPECT_FALSE(s.SetString("new"));
    EXPECT_TRUE(s.IsEmpty());
    alloc_seam_fail_nth(1);
    s = "again";
    EXPECT_TRUE(s.IsEmpty());
    // Disarms the seam so that allocations in later tests do not fail.
    alloc_seam_fail_nth(0);
}

TEST(CqlString, EqualityWithText) {
    String s;
    EXPECT_TRUE(s == "");
    EXPECT_TRUE(s == nullptr);
    s = "T1";
    EXPECT_TRUE(s == "T1");
    EXPECT_TRUE(s != "t1");
    EXPECT_TRUE(s != "T");
    EXPECT_TRUE(s != "T12");
    EXPECT_TRUE(s != "");
}

TEST(CqlString, CompareOrdersUnsignedBytesWithPrefixesFirst) {
    struct Case {
        const char* a; // null: a string that holds no buffer
        const char* b;
        int want;
    };
    // The wanted result is 0 for equal, 1 when the String sorts before the argument and 2 when it
    // sorts after: "abc" gives 1 against "abd" and 2 against its own prefix "ab".
    const Case cases[] = {
        {"abc", "abd", 1}, {"abc", "ab", 2},  {nullptr, "", 0}, {nullptr, "a", 1},
        {"a", "", 2},      {"abc", "abc", 0}, {"ab", "abc", 1}, {"\xE9", "z", 2}, // 0xE9 sorts after 'z'
        {"B", "a", 1}, // byte order, not case order
    };
    for (const auto& c : cases) {
        String a;
        a = c.a;
        EXPECT_EQ(a.Compare(c.b), c.want) << (c.a ? c.a : "(none)") << " vs " << c.b;
        String b;
        b = c.b;
        EXPECT_EQ(a.Compare(b), c.want) << (c.a ? c.a : "(none)") << " vs String " << c.b;
    }
}

TEST(CqlString, InListMatchesItemsIgnoringCase) {
    const std::string long_item(120, 'x');
    struct Case {
        std::string list;
        std::string name;
        bool want;
    };
    // Items are split at commas, and single quotes around an item are not part of it. The
    // over-long cases use 120 characters: such an item is passed over without ending the search,
    // and it must not be shortened to fit, or the last case would match.
    const Case cases[] = {
        {"'TABLE','VIEW'", "view", true},
        {"TABLE, VIEW", "view", false}, // the blank belongs to the item
        {"TABLE, VIEW", " VIEW", true},
        {"TABLE,VIEW", "table", true},
        {"TABLE,VIEW", "TAB", false},
        {"'SYSTEM TABLE'", "system table", true},
        {"TABLE", "", false},
        {"", "TABLE", false},
        {"A,,B", "", true},                                       // an empty item equals an empty name
        {long_item, long_item, false},                            // never equal when over-long
        {long_item.substr(0, 99), long_item.substr(0, 99), true}, // 99 still compares
        {long_item + ",VIEW", "VIEW", true},                      // the next item still counts
        {long_item, long_item.substr(0, 99), false},              // no cut to 99
    };
    for (const auto& c : cases) {
        String s;
        s = c.list.c_str();
        EXPECT_EQ(s.InList(c.name.c_str()), c.want) << "'" << c.list << "' / '" << c.name << "'";
    }
    String s;
    s = "TABLE";
    EXPECT_FALSE(s.InList(nullptr));
}

TEST(CqlString, LikeMatchTable) {
    struct Case {
        const char* subject;
        const char* pattern;
        int escape;
        bool match;
    };
    // An escape of 0 switches escaping off, so a backslash is an ordinary character: the pattern
    // a\% then matches a\bc, with the percent sign still a wildcard. With the escape on, a
    // backslash at the very end of the pattern has nothing to escape and stands for itself.
    const Case cases[] = {
        {"abc", "ab%", '\\', true},
        {"abc", "%c", '\\', true},
        {"abc", "a_c", '\\', true},
        {"abc", "A%", '\\', true},
        {"abc", "%", '\\', true},
        {"abc", "%%%", '\\', true},
        {"ab", "ab%", '\\', true},
        {"ab", "ab_", '\\', false},
        {"a%c", "a\\%c", '\\', true},
        {"abc", "a\\%c", '\\', false},
        {"", "%", '\\', true},
        {"", "_", '\\', false},
        {"", "", '\\', true},
        {"a", "", '\\', false},
        {"ABC", "abc", 0, true},
        {"a_c", "a\\_c", '\\', true},
        {"abc", "a\\_c", '\\', false},
        {"ab\\", "ab\\", '\\', true},
        {"ab", "ab\\", '\\', false},
        {"a\\c", "a\\\\c", '\\', true},
        {"a%c", "a\\%c", 0, false},
        {"a\\bc", "a\\%", 0, true},
        {"mississippi", "%iss%ppi", 0, true},
        {"mississippi", "%iss%ppx", 0, false},
        {"aXbXc", "%x%x%x%", 0, false},
        {"aXbXc", "%x%X%c", 0, true},
        {"\xE9t\xE9", "\xE9%", 0, true},
        {"\xC9t\xE9", "\xE9%", 0, false}, // only a-z fold
        {"abc", "abcd", 0, false},
        {"abcd", "abc", 0, false},
        {"abc", "%%b%%", 0, true},
    };
    for (const auto& c : cases) {
        // Starts at a value that is not 0, so a call that leaves it unset cannot pass for a match.
        int result = -1;
        // The return value only tells whether a comparison could be made; the outcome is in
        // result.
        ASSERT_TRUE(LikeMatch(result, c.subject, c.pattern, c.escape));
        EXPECT_EQ(result == 0, c.match)
            << "'" << c.subject << "' LIKE '" << c.pattern << "' escape " << c.escape;
    }
}

TEST(CqlString, LikeMatchWithoutSubjectOrPatternFails) {
    // 7 is a marker: refused calls must leave the caller's variable as it was.
    int result = 7;
    EXPECT_FALSE(LikeMatch(result, nullptr, "%", 0));
    EXPECT_FALSE(LikeMatch(result, "a", nullptr, 0));
    EXPECT_EQ(result, 7);
    String empty;
    EXPECT_FALSE(empty.Like(result, "a", '\\'));
    String pattern;
    pattern = "T%";
    // The String is the pattern and the argument the subject. With the roles swapped, "TABLE1" as
    // the pattern would not match "T%".
    ASSERT_TRUE(pattern.Like(result, "TABLE1", '\\'));
    EXPECT_EQ(result, 0);
}

TEST(CqlString, LikeMatchStaysFastOnManyPercentRuns) {
    // A pattern of many '%' runs against a long subject that fails at the end: a backtracking
    // matcher without a bound would take exponential time here.
    const std::string subject(4000, 'a');
    // The finished pattern has 402 characters: 200 times "%a", then "%b". Retrying only from the
    // latest percent sign costs at most around 4000 times 402 steps, about 1.6 million.
    std::string pattern;
    for (int i = 0; i < 200; ++i)
        pattern += "%a";
    pattern += "%b";
    // Starts at 0, the value for a match, so the check below also shows that the call wrote its
    // answer.
    int result = 0;
    ASSERT_TRUE(LikeMatch(result, subject.c_str(), pattern.c_str(), 0));
    EXPECT_NE(result, 0);
}

} // namespace
