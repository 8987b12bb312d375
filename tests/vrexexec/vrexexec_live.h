// The fixture of vrexexec's runs against the live stack: the report tests' stack started, the
// environment cleared of the settings that change the program's pages and options, a temporary
// folder, and the OPEN DATABASE line that logs the script in as fred.
//
// Threads: one test thread.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "report/support/report_stack.h"
#include "support/env_guard.h"
#include "support/temp_dir.h"

namespace vrex_test {

class VrexexecLive : public ::testing::Test {
  protected:
    void SetUp() override {
        env_.set("VREX_OPTIONS", nullptr);
        env_.set("VREX_COLUMNS", nullptr);
        env_.set("VREX_LINES", nullptr);
        env_.set("YYDEBUG", nullptr);
        ASSERT_TRUE(stack_.Start());
    }
    std::string open_db() const { return "OPEN DATABASE '" + stack_.db_name() + "' AS 'fred' 'fredpw';\n"; }

    EnvGuard env_;
    rpt_test::ReportStack stack_;
    TempDir dir_{"vrexlive"};
};

} // namespace vrex_test
