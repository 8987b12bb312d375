// The replaceable DBINFO call and the report of a failed client call.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "engine/image/db_call.h"
#include "engine/trace_capture.h"
#include "engine/util/qstatus.h"

namespace {

// Refuses mode 506 as a server without it would (-31) and answers every other mode with a count
// of 7.
int refusing_506(uint32_t, const void*, int32_t mode, int32_t* status, void* buffer) {
    if (mode == 506) {
        status[0] = -31;
        return -1;
    }
    status[0] = 0;
    int32_t seven = 7;
    std::memcpy(buffer, &seven, 4);
    return 0;
}

TEST(DbCall, TheReplacementAnswersAndIsRestored) {
    DbInfoFn previous = image_set_dbinfo_fn(refusing_506);
    int32_t status[10] = {};
    int32_t buffer[4] = {};
    EXPECT_EQ(image_dbinfo(1, nullptr, 506, status, buffer), -1);
    EXPECT_EQ(status[0], -31);
    EXPECT_EQ(image_dbinfo(1, nullptr, 502, status, buffer), 0);
    EXPECT_EQ(buffer[0], 7);
    EXPECT_EQ(image_set_dbinfo_fn(previous), refusing_506);
    // The client library itself refuses a database id it never gave out.
    std::memset(status, 0, sizeof status);
    EXPECT_NE(image_dbinfo(12345, nullptr, 103, status, buffer), 0);
    EXPECT_NE(status[0], 0);
}

TEST(DbCall, ReportDbErrorSetsTheStatusInfoAndTrace) {
    int32_t status[10] = {};
    int32_t buffer[4] = {};
    image_dbinfo(12345, nullptr, 103, status, buffer); // a real failure of the library
    std::string line;
    {
        engine_test::TraceCapture trace("S2Y2");
        q_status = 0;
        q_info[0] = '\0';
        EXPECT_EQ(REPORT_DB_ERROR(status), Q_FAILED);
        line = trace.text();
    }
    EXPECT_EQ(q_status, Q_FAILED);
    EXPECT_GT(std::strlen(q_info), 0u);
    EXPECT_NE(line.find("Database operation failed status " + std::to_string(status[0]) + ":" +
                        std::to_string(status[9]) + " - " + q_info + " [db_call_test.cpp:"),
              std::string::npos)
        << line;
    EXPECT_STREQ(qerr_last_file(), "db_call_test.cpp");
    {
        engine_test::TraceCapture trace("S0");
        REPORT_DB_ERROR(status);
        line = trace.text();
    }
    EXPECT_NE(line.find(std::string(" - ") + q_info), std::string::npos) << line;
    EXPECT_EQ(line.find("[db_call_test.cpp"), std::string::npos) << line;
}

} // namespace
