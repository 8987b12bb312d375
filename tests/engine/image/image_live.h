// A live stand-in database server for the IMAGE binding's tests: zvdbsrv serving the demo
// database or the fixture databases on a free port, the engine set up around it, and a way to
// open an ImageDb6 directly to look at what it loaded. The process-wide binding state (the DBINFO
// function, the 506/502 choice, the library state) is put back after each test.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/image/image_db.h"
#include "support/zvdbsrv_process.h"

namespace image_test {

class ImageLive : public ::testing::Test {
  protected:
    void SetUp() override;
    void TearDown() override;

    // Starts the server on root (the demo folder unless given) with these capabilities and
    // further options; false when it does not start.
    bool Start(const char* capabilities = "0x4010", std::vector<std::string> more = {},
               const std::string& root = VREX_SOURCE_DIR "/demo");
    bool StartFixtures(const char* capabilities = "0x4010") {
        return Start(capabilities, {}, VREX_SOURCE_DIR "/tests/fixtures");
    }
    // "127.0.0.1:<port>/<name>".
    std::string Path(const char* name) const;
    // A database opened directly (rw_mode 1 unless given); fails the test when it does not open.
    std::unique_ptr<ImageDb6> OpenDirect(const char* name, int rw_mode = 1);
    // The table index of a table, failing the test when there is none.
    int TableIdx(ImageDb6& db, const char* table);
    // The column index of a plain column.
    int FieldIdx(ImageDb6& db, int table, const char* column);

    vrex_test::ZvdbsrvProcess server_;
};

} // namespace image_test
