// The parser's two depth limits: ten nested subqueries (the scanner's stack of select-list marks)
// and the 1600-entry state stack, which also bounds right-recursive lists; and the scanner's bounds
// on a text's tokens and parameter markers. Each at and past it.
#include <gtest/gtest.h>

#include <string>

#include "engine/parser/parse_entry.h"
#include "engine/parser/recording_actions.h"
#include "engine/parser/scanner.h"
#include "engine/parser/statement_limits.h"
#include "engine/util/qstatus.h"

namespace {

using parser_test::ScopedRecorder;

std::string nested_subqueries(int depth) {
    std::string s = "SELECT a FROM t WHERE x";
    for (int i = 0; i < depth; ++i)
        s += " IN (SELECT a FROM t WHERE x";
    s += " = 1";
    s += std::string(static_cast<size_t>(depth), ')');
    return s;
}

std::string repeated(const char* head, const char* item, int count, const char* tail) {
    std::string s = head;
    for (int i = 1; i < count; ++i)
        s += item;
    return s + tail;
}

TEST(ParserLimits, TenNestedSubqueriesAndNoMore) {
    {
        ScopedRecorder r;
        EXPECT_EQ(qparse(nested_subqueries(10).c_str()), 0) << q_info;
        EXPECT_EQ(r->named("StartSubquery").size(), 10u);
        EXPECT_EQ(r->named("EndSubquery").size(), 10u);
    }
    ScopedRecorder r;
    EXPECT_EQ(qparse(nested_subqueries(11).c_str()), Q_INVSTMT);
    EXPECT_STREQ(q_info, "Subqueries nested more than 10 deep");
    // Refused before the eleventh subquery starts.
    EXPECT_EQ(r->named("StartSubquery").size(), 10u);
    EXPECT_TRUE(r->named("EndSubquery").empty());
    // The next statement starts with an empty mark stack.
    EXPECT_EQ(qparse(nested_subqueries(10).c_str()), 0) << q_info;
}

// A text at a limit and the first one past it, with the refusal's message.
struct LimitCase {
    const char* name;
    std::string last_ok;
    std::string first_refused;
    const char* info;
};

TEST(ParserLimits, StateStackOf1600Entries) {
    auto parens = [](int n) {
        return "SELECT " + std::string(static_cast<size_t>(n), '(') + "a" +
               std::string(static_cast<size_t>(n), ')') + " FROM t";
    };
    const LimitCase cases[] = {
        {"parentheses", parens(1592), parens(1593), "yacc stack overflow near \")\""},
        {"OR chain", repeated("SELECT a FROM t WHERE a = 1", " OR a = 1", 794, ""),
         repeated("SELECT a FROM t WHERE a = 1", " OR a = 1", 795, ""), "yacc stack overflow near \"1\""},
        {"select list", repeated("SELECT a", ", a", 797, " FROM t"),
         repeated("SELECT a", ", a", 798, " FROM t"), "yacc stack overflow near \"a\""},
    };
    for (const LimitCase& c : cases) {
        ScopedRecorder r;
        EXPECT_EQ(qparse(c.last_ok.c_str()), 0) << c.name << ": " << q_info;
        EXPECT_EQ(qparse(c.first_refused.c_str()), Q_INVSTMT) << c.name;
        EXPECT_STREQ(q_info, c.info) << c.name;
    }
    // An IN list is left-recursive and has no such bound.
    ScopedRecorder r;
    EXPECT_EQ(qparse(repeated("SELECT a FROM t WHERE x IN (1", ", 1", 5000, ")").c_str()), 0) << q_info;
    EXPECT_EQ(r->named("AddSetComparison").front().arg_count, 5000);
}

TEST(ParserLimits, TokensAndParameterMarkersOfAText) {
    // 8 tokens before the list, 2n - 1 in it, 1 after it: 100,000 tokens in all.
    const int values = (SQL_MAX_TOKENS - 8) / 2;
    const std::string in_list = repeated("SELECT a FROM t WHERE x IN (1", ", 1", values, ")");
    const std::string markers = repeated("SELECT a FROM t WHERE x IN (?", ", ?", SQL_MAX_PARAMS, ")");
    const LimitCase cases[] = {
        // A ';' is one token more.
        {"tokens", in_list, in_list + ";", "Statement longer than 100000 tokens"},
        {"markers", markers, repeated("SELECT a FROM t WHERE x IN (?", ", ?", SQL_MAX_PARAMS + 1, ")"),
         "Statement has more than 32767 parameter markers"},
    };
    for (const LimitCase& c : cases) {
        ScopedRecorder r;
        EXPECT_EQ(qparse(c.last_ok.c_str()), 0) << c.name << ": " << q_info;
        EXPECT_EQ(qparse(c.first_refused.c_str()), Q_INVSTMT) << c.name;
        EXPECT_STREQ(q_info, c.info) << c.name;
        // Refused at the one too many: nothing after it was read.
        EXPECT_LE(scan_token_list().size(), static_cast<size_t>(SQL_MAX_TOKENS)) << c.name;
    }
    ScopedRecorder r;
    ASSERT_EQ(qparse(markers.c_str()), 0) << q_info;
    EXPECT_EQ(r->named("AddParam").back().text, "AddParam(32767)");
    // A long list is given back once the statement is done with; a short one stays.
    scan_release();
    EXPECT_TRUE(scan_token_list().empty());
    ASSERT_EQ(qparse("SELECT a FROM t"), 0) << q_info;
    scan_release();
    EXPECT_EQ(scan_token_list().size(), 5u);
}

} // namespace
