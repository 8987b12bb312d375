// Trace lines of the database intrinsics under letter P level 2: each call opens with a
// separator line and its name, then its arguments one per line.
#include <cstdio>

#include "common/gdebug.h"
#include "record_test_util.h"

// Checks the trace text of an open, a directed read and a close. The client's trace output is
// pointed at a temporary file for these calls only, and the file is then read back and searched
// for the expected lines.
TEST_F(RecordTest, IntrinsicsTraceTheirCallsAndArguments) {
    ASSERT_TRUE(start());
    vrex_test::TempDir dir("rectrace");
    const std::string path = dir.file("client.log");
    FILE* f = std::fopen(path.c_str(), "w");
    ASSERT_NE(f, nullptr);
    gdebug_set_output_ex(f, 1);
    gdebug_set_flags_ex("P2", 0);
    // The check of db waits until the output is reset and the file closed, so a failed open cannot
    // leave the library tracing to f.
    const int db = open(9);
    CustomerRec c;
    uint32_t two = 2;
    idb_get(db, "CUSTOMERS", 4, status_, "@", &c, &two);
    idb_close(db, "CUSTOMERS", 3, status_);
    gdebug_set_flags_ex("", 0);
    gdebug_set_output_ex(nullptr, 1);
    std::fclose(f);
    ASSERT_GT(db, 0);
    const std::string log = vrex_test::read_file(path);
    const std::string expected[] = {
        "idb_open()",
        " host = \"127.0.0.1\"",
        " service = \"" + srv_.port_text() + "\"",
        " db_name = \"SHOP\"",
        " mode = 9",
        " dbid = " + std::to_string(db) + " (server dbid = 1)",
        "idb_get()",
        " dbid = " + std::to_string(db),
        " setno = 1",
        " mode = 4",
        " cache: cache is empty/invalid",
        "idb_close()",
        " setno = 1",
        " mode = 3",
    };
    size_t at = 0;
    for (const std::string& line : expected) {
        // Searching on from the last match enforces the order and makes repeated lines such as
        // setno = 1 appear again; other lines may lie between.
        const size_t found = log.find(line, at);
        ASSERT_NE(found, std::string::npos) << "missing in order: " << line << "\n" << log;
        at = found + line.size();
    }
    EXPECT_NE(log.find("-----"), std::string::npos);
}
