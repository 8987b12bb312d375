// Reports of one format device written to a temporary file against the live stack and read back
// whole, for tests that compare the file with the bytes it must hold: a session connected to the
// repshop fixture, statements run unscanned (the scanner's column map cleared), and the file's text.
//
// Threads: one test thread.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <memory>
#include <string>

#include "err_items.h"
#include "report/format/fdev.h"
#include "report/format/format_core.h"
#include "report/odbc/session.h"
#include "report/odbc/stmt.h"
#include "report/support/report_stack.h"
#include "scanned_columns.h"

namespace rpt_test {

// The whole stream from its beginning.
inline std::string read_all(std::FILE* fp) {
    std::rewind(fp);
    std::string out;
    char chunk[4096];
    size_t n;
    while ((n = std::fread(chunk, 1, sizeof chunk, fp)) > 0)
        out.append(chunk, n);
    return out;
}

class FileReportLive : public ::testing::Test {
  protected:
    // Starts the stack and connects the session to the fixture; init: the connection's options.
    void Connect(const char* init) {
        // These statements were never scanned: start from an empty column map.
        forget_scanned_columns();
        ASSERT_TRUE(stack_.Start());
        session_ = std::make_unique<rpt::DbSession>();
        rpt::DbSession& s = *session_;
        ASSERT_EQ(s.InitDbConnection(init), 0) << items_of(s);
        ASSERT_EQ(s.AddDbConnection(stack_.db_name().c_str(), "dbuser", "dbpass", nullptr), 0) << items_of(s);
        ASSERT_EQ(s.CommitDbConnection(), 0) << items_of(s);
    }

    // Runs sql as a report of dev onto a fresh file: before (may be empty) adds rules, titles and
    // settings to the statement before it runs, adjust changes the formats after it ran.
    std::string report(rpt::FormatDev& dev, const char* sql, int* rc,
                       const std::function<void(rpt::DbStmt&)>& before = {},
                       const std::function<void(rpt::DbStmt&)>& adjust = {}) {
        rpt::DbStmt st(session_.get());
        EXPECT_TRUE(st.Valid());
        if (before)
            before(st);
        EXPECT_EQ(st.Exec(sql), 0) << items_of(*session_);
        if (adjust)
            adjust(st);
        std::unique_ptr<std::FILE, int (*)(std::FILE*)> fp(std::tmpfile(), &std::fclose);
        *rc = dev.Exec(st, fp.get());
        std::fflush(fp.get());
        return read_all(fp.get());
    }

    // The same with a new device of type Dev, expected to succeed.
    template <typename Dev>
    std::string report(const char* sql, const std::function<void(rpt::DbStmt&)>& before = {},
                       const std::function<void(rpt::DbStmt&)>& adjust = {}) {
        Dev dev(session_.get());
        int rc = -99;
        std::string out = report(dev, sql, &rc, before, adjust);
        EXPECT_EQ(rc, 0) << items_of(*session_);
        return out;
    }

    ReportStack stack_;
    std::unique_ptr<rpt::DbSession> session_;
};

} // namespace rpt_test
