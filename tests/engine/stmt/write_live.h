// The writing statements against the stand-in server: the WR fixture (tests/fixtures/write)
// served with transactions, opened through the engine interface with autocommit on, and a way to
// read a table back as text rows.
//
// Threads: test code, one thread.
#pragma once

#include <string>
#include <vector>

#include "engine/image/image_live.h"
#include "engine/stmt/live_rows.h"

namespace image_test {

class WriteLive : public ImageLive {
  protected:
    void SetUp() override;
    void TearDown() override;

    // Starts the server on the WR fixture with these further options and opens WR with lock
    // mode lock_mode (rw_mode 1); false when either fails.
    bool StartWr(std::vector<std::string> more = {}, int lock_mode = 0) {
        return StartServer(std::move(more)) && OpenWr(lock_mode);
    }
    // The two halves of StartWr: the server alone (a test may fork a client before the engine
    // connects), then the open.
    bool StartServer(std::vector<std::string> more = {});
    bool OpenWr(int lock_mode = 0);
    // Open database db_idx of the engine as the IMAGE binding.
    ImageDb6* Db(int db_idx);
    // The rows of a query, asserting it ends with Q_NOTFOUND.
    RowList Rows(const char* text);
    // Runs a change and answers its row count, asserting success.
    int Change(const char* text);
    // Runs a change that must fail: its status, with the info text in *info.
    int Refused(const char* text, std::string* info = nullptr);
    // The request frames the server received since the last Mark (or the open) whose class and
    // code are class_no/code (the request header's two 16-bit words after the length).
    std::vector<std::string> Requests(int class_no, int code);
    void Mark() { seen_ = server_.captured().size(); }

    size_t seen_ = 0; // frames of the capture already looked at
};

} // namespace image_test
