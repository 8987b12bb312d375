// FIELD names replaced by their expressions through recording actions: where the replacement is
// on, two levels deep, and the failure of a third level.

#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "report/mgmt/engine_state.h"
#include "report/mgmt/scansrc.h"
#include "report/odbc/session.h"
#include "report/parser/actions.h"
#include "report/parser/scanner.h"
#include "report/recording_actions.h"
#include "report/scan_once.h"

namespace {

// Knows a few FIELD definitions and records each lookup.
using FieldActions = rpt_test::RecordingActions;

// Feeds whole statements through the scanner with a small table of field names behind it and
// compares the text that comes out; a scan that fails yields its error text instead. SetUp points
// the global session and actions at members of the fixture, and TearDown takes them back before
// those members are destroyed. The table must be filled before each scan.
class RptFieldExpansion : public ::testing::Test {
  protected:
    void SetUp() override {
        rpt::qsession = &session_;
        previous_ = rpt::report_set_actions(&actions_);
    }
    void TearDown() override {
        rpt::report_set_actions(previous_);
        rpt::scan_pop_all();
        session_.Err().Clear();
        rpt::syntax_flags = 0x7F;
        rpt::qsession = nullptr;
    }

    std::string scan(int flags, const std::string& text) {
        return rpt_test::scan_once(session_, flags, text);
    }

    rpt::DbSession session_;
    FieldActions actions_;
    rpt::ReportActions* previous_ = nullptr;
};

TEST_F(RptFieldExpansion, WhereNamesAreReplaced) {
    // T is defined only to show that it is not used: t stays as it is after FROM and as a
    // qualifier, and t.total keeps its column name, while a bare total becomes (PRICE * QTY).
    actions_.fields = {{"TOTAL", "PRICE * QTY"}, {"T", "never"}};
    const struct {
        int flags;
        const char* text;
        const char* result;
    } cases[] = {
        {0, "SELECT total, t.total FROM t WHERE total > 1;",
         "SELECT (PRICE * QTY) , t.total FROM t WHERE (PRICE * QTY) > 1;"},
        {0, "SELECT a FROM total ORDER BY total;", "SELECT a FROM total ORDER BY (PRICE * QTY) ;"},
        {0, "CREATE VIEW v AS SELECT total FROM t;", "CREATE VIEW v AS SELECT (PRICE * QTY) FROM t;"},
        {0x08, "FIELD x = total DESCRIBE total;", "FIELD x = (PRICE * QTY) DESCRIBE total;"},
        {0x10, "CREATE VIEW v PATH total WHERE total TO total;",
         "CREATE VIEW v PATH total WHERE (PRICE * QTY) TO total;"},
        {0, "INSERT INTO t VALUES (total);", "INSERT INTO t VALUES (total);"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(scan(c.flags, c.text), c.result) << c.text;
}

TEST_F(RptFieldExpansion, TwoLevelsDeepAndNoMore) {
    // From b, the scan takes C * 2 and then D - 3, and D has no entry, so two levels suffice. From
    // a, it takes B + 1 and C * 2, and C would be the third. X names itself and meets the same
    // limit.
    actions_.fields = {{"A", "B + 1"}, {"B", "C * 2"}, {"C", "D - 3"}, {"X", "X + 1"}};
    EXPECT_EQ(scan(0, "SELECT b FROM t;"), "SELECT ((D - 3) * 2) FROM t;");
    EXPECT_EQ(scan(0, "SELECT a FROM t;"), "1: Statement too complex (recursion detected)");
    EXPECT_EQ(scan(0, "SELECT x FROM t;"), "1: Statement too complex (recursion detected)");
    EXPECT_EQ(rpt::q_status, 1);
}

} // namespace
