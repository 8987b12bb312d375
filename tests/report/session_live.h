// The live-stack fixture of the session tests: a started ReportStack, the engine's autocommit mode
// unset before and after each test, the scanner's column map emptied before it (a test's statements
// were never scanned), and OPEN DATABASE of one database as the test user.
//
// Threads: one test thread; the autocommit mode is engine state.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "report/mgmt/engine_state.h"
#include "report/odbc/session.h"
#include "report/support/report_stack.h"
#include "scanned_columns.h"

namespace rpt_test {

class SessionLive : public ::testing::Test {
  protected:
    void SetUp() override {
        forget_scanned_columns();
        ASSERT_TRUE(stack_.Start());
        rpt::autocommit_mode = -1;
    }
    void TearDown() override { rpt::autocommit_mode = -1; }

    // OPEN DATABASE of one database as the test user.
    int Open(rpt::DbSession& s, const std::string& db, const char* alias = nullptr) {
        if (s.InitDbConnection(nullptr) != 0 || s.AddDbConnection(db.c_str(), "dbuser", "dbpass", alias) != 0)
            return -1;
        return s.CommitDbConnection();
    }

    ReportStack stack_;
};

} // namespace rpt_test
