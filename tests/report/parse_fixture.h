// A started engine with recording statement routines, for parsing statements one at a time.
// Thread rule: the engine is process-wide; one test thread uses a fixture at a time.
#pragma once

#include <gtest/gtest.h>
#include <memory>
#include <string>

#include "report/mgmt/engine.h"
#include "report/mgmt/engine_state.h"
#include "report/mgmt/scansrc.h"
#include "report/odbc/session.h"
#include "report/parser/actions.h"
#include "report/parser/scanner.h"
#include "report/recording_actions.h"

namespace rpt_test {

class ParseFixture : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_EQ(rpt::engine_init(nullptr, nullptr), 0);
        previous_ = rpt::report_set_actions(&actions_);
    }
    void TearDown() override {
        rpt::report_set_actions(previous_);
        rpt::engine_exit();
    }

    // Parses the first statement of the text, run with the arguments ($1..) under the syntax
    // flags; returns the status.
    int parse(const std::string& text, int flags = 0x7F, int argc = 0, const char* const* argv = nullptr) {
        rpt::scan_pop_all();
        rpt::syntax_flags = flags;
        actions_.calls.clear();
        rpt::exec_string(text.data(), static_cast<int>(text.size()));
        if (argc > 0)
            rpt::scan_top()->SetArgs(argc, argv);
        return rpt::parse_statement();
    }

    // The routines called, separated by "; ".
    std::string calls() const {
        std::string out;
        for (const std::string& call : actions_.calls)
            out += (out.empty() ? "" : "; ") + call;
        return out;
    }

    // The failure's message lines, separated by "|".
    static std::string messages() {
        std::string out;
        for (int i = 0; i < rpt::qsession->Err().ItemCount(); ++i)
            out += (i == 0 ? "" : "|") + std::string(rpt::qsession->Err().Msg(i));
        return out;
    }

    RecordingActions actions_;
    rpt::ReportActions* previous_ = nullptr;
};

} // namespace rpt_test
