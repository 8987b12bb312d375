// Rows of a statement run through the engine interface, as texts: each row its columns joined by
// '|', NULL as '-', integers and doubles as numbers, dates as YYYY-MM-DD, strings as they come;
// and the fixture of the demo's ORDERS database opened read-only through the interface.
//
// Threads: test code, one thread.
#pragma once

#include <string>
#include <vector>

#include "engine/image/image_live.h"

namespace image_test {

// The stand-in server on the demo folder, with ORDERS open as IMAGE6 (read-only).
class OrdersLive : public ImageLive {
  protected:
    void SetUp() override;
};

using RowList = std::vector<std::string>;

// Fetches every row of statement hdl (executed); *status is q_status after the fetch that ended it.
RowList fetch_rows(int hdl, int* status);

// Runs text through vrex_exec_direct and fetches every row; *status is the fetch status that
// ended it, or the failure of the execution (with q_info as it left it).
RowList run_rows(const char* text, int* status);

// Runs a statement without result rows; 0 with *rows its row count, or -1 (q_status, q_info).
int run_change(const char* text, int* rows = nullptr);

} // namespace image_test
