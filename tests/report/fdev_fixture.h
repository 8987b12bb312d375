// The format device tests against the live stack: a session connected to the repshop fixture, a
// current statement, and the plain text format device on the session.
//
// Threads: one test thread.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "err_items.h"
#include "report/format/format_calc.h"
#include "report/format/format_core.h"
#include "report/mgmt/engine_state.h"
#include "report/odbc/session.h"
#include "report/odbc/stmt.h"
#include "report/support/report_stack.h"
#include "report/support/text_format.h"
#include "scanned_columns.h"

namespace rpt_test {

class FdevLive : public ::testing::Test {
  protected:
    void SetUp() override {
        forget_scanned_columns();
        ASSERT_TRUE(stack_.Start());
        session_ = std::make_unique<rpt::DbSession>();
        rpt::qsession = session_.get();
        const std::string spec = "DSN=" + stack_.dsn() + ";UID=fred;PWD=fredpw";
        ASSERT_EQ(session_->DriverConnect(spec.c_str()), 0) << items_of(*session_);
    }
    void TearDown() override {
        rpt::qstmt.reset();
        rpt::qsession = nullptr;
        rpt::force_tty = false;
        session_.reset();
    }

    rpt::DbStmt& NewStmt() {
        rpt::qstmt = std::make_unique<rpt::DbStmt>(session_.get());
        EXPECT_TRUE(rpt::qstmt->Valid()) << items_of(*session_);
        return *rpt::qstmt;
    }
    rpt::DbSession& s() { return *session_; }

    ReportStack stack_;
    std::unique_ptr<rpt::DbSession> session_;
};

using Lines = std::vector<std::string>;

} // namespace rpt_test
