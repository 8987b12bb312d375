// The parser cases of tests/sql/parse, parsed as the engine parses a statement text, through the
// recording actions.
#include <gtest/gtest.h>

#include "engine/mgmt/sql_stmt.h"
#include "engine/parser/case_file.h"
#include "engine/parser/parse_entry.h"
#include "engine/parser/recording_actions.h"
#include "engine/util/qstatus.h"

namespace {

using parser_test::SqlCase;

TEST(SqlParseCases, EveryCaseAcceptedOrRefusedAsWritten) {
    std::vector<SqlCase> cases = parser_test::read_sql_cases(VREX_SOURCE_DIR "/tests/sql/parse");
    // Without this check, a folder with no cases would let the loop pass without testing anything.
    ASSERT_FALSE(cases.empty());
    for (const SqlCase& c : cases) {
        SCOPED_TRACE(c.file + ":" + std::to_string(c.line));
        // A malformed record ends the whole test here, so the cases after it are not tried.
        ASSERT_NE(c.status, -1) << c.info;
        parser_test::ScopedRecorder r;
        std::unique_ptr<SQLStmt> stmt = parse_statement(c.text.c_str());
        // The outcome is taken from q_status right after the parse, not from the returned
        // statement.
        int rc = q_status;
        if (c.ok) {
            EXPECT_EQ(rc, 0) << c.text << "\n" << q_info;
        } else {
            // A refusal must match in both status and text.
            EXPECT_EQ(rc, c.status) << c.text;
            EXPECT_EQ(q_info, c.info) << c.text;
        }
    }
}

} // namespace
