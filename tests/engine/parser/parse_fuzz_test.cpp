// Bounded fuzz loops over the scanner and the parser: mutated case-file statements and soups of
// tokens. Every text is refused or accepted cleanly: no crash (the sanitizers watch), a refusal
// always carries a status, and the info text stays within its 255 characters.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "engine/mgmt/sql_stmt.h"
#include "engine/parser/case_file.h"
#include "engine/parser/parse_entry.h"
#include "engine/parser/recording_actions.h"
#include "engine/util/qstatus.h"
#include "support/fuzz_loop.h"

namespace {

using parser_test::ScopedRecorder;

const char* const kVocabulary[] = {
    "SELECT", "FROM",    "WHERE",   "GROUP",  "BY",     "HAVING",   "ORDER",  "UNION",  "ALL",   "DISTINCT",
    "INSERT", "INTO",    "VALUES",  "UPDATE", "SET",    "DELETE",   "CREATE", "VIEW",   "DROP",  "TABLE",
    "FIELD",  "CONVERT", "TO",      "BEGIN",  "COMMIT", "ROLLBACK", "WORK",   "AND",    "OR",    "XOR",
    "NOT",    "IN",      "BETWEEN", "LIKE",   "ESCAPE", "IS",       "NULL",   "EXISTS", "ANY",   "COUNT",
    "SUM",    "MIN",     "IF",      "CAST",   "AS",     "CHAR",     "DATE",   "LEFT",   "OUTER", "JOIN",
    "ON",     "OJ",      "FN",      "USER",   "LIMIT",  "CURRENT",  "OF",     "a",      "t",     "|q x|",
    "'s'",    "'it''s'", "1",       "-2",     "2.5",    "1e3",      "?",      "(",      ")",     ",",
    ".",      "*",       "+",       "-",      "/",      "&",        "=",      "<>",     "<",     ">=",
    "!",      "{",       "}",       ";",      "d",      "\xe9",
};

// One random edit of text: a whole token inserted, or the shared byte-level mutation.
void mutate(std::string& text, std::mt19937& rng) {
    if (rng() % 3 == 0) {
        size_t at = text.empty() ? 0 : rng() % (text.size() + 1);
        text.insert(at, std::string(" ") + kVocabulary[rng() % std::size(kVocabulary)] + " ");
    } else {
        text = vrex_test::mutate(text, rng);
    }
}

// Parses text as a statement text is parsed (both runs).
void expect_clean(const std::string& text) {
    std::unique_ptr<SQLStmt> stmt = parse_statement(text.c_str());
    EXPECT_EQ(stmt == nullptr, q_status != 0) << text;
    EXPECT_GE(q_status, 0) << text; // a refusal is a positive Q_* code
    EXPECT_LE(std::strlen(q_info), 255u) << text;
}

TEST(ParseFuzz, MutatedCaseStatements) {
    std::vector<parser_test::SqlCase> cases = parser_test::read_sql_cases(VREX_SOURCE_DIR "/tests/sql/parse");
    ASSERT_FALSE(cases.empty());
    std::mt19937 rng(20261214);
    ScopedRecorder r;
    for (int i = 0; i < 6000; ++i) {
        std::string text = cases[i % cases.size()].text;
        if (text.size() > 2000)
            continue; // the stack cases: long and slow under the sanitizers, no new shapes
        int edits = 1 + static_cast<int>(rng() % 4);
        for (int e = 0; e < edits; ++e)
            mutate(text, rng);
        expect_clean(text);
    }
}

TEST(ParseFuzz, TokenSoups) {
    std::mt19937 rng(7);
    ScopedRecorder r;
    for (int i = 0; i < 6000; ++i) {
        std::string text;
        // Mostly statements that start like one, so the parser gets past the first keyword.
        if (rng() % 2 == 0)
            text = i % 3 == 0 ? "SELECT " : i % 3 == 1 ? "SELECT a FROM t WHERE " : "INSERT INTO t VALUES (";
        int count = 1 + static_cast<int>(rng() % 60);
        for (int k = 0; k < count; ++k) {
            text += kVocabulary[rng() % std::size(kVocabulary)];
            text += ' ';
        }
        expect_clean(text);
    }
}

} // namespace
