// SQL through the engine interface over a database made by the test, checked by rows and by the
// scan requests the stand-in server received (its capture).
//
// Threads: test code, one thread.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/image/image_live.h"
#include "engine/stmt/live_rows.h"
#include "support/temp_dir.h"

namespace image_test {

class ScanCaptureLive : public ImageLive {
  protected:
    // Writes database name (its schema and data files by name, "ORDERS.data"), starts the server
    // with the scan and full-text capabilities and opens the database through the engine.
    void OpenGenerated(const std::string& name, const std::string& schema,
                       const std::vector<std::pair<std::string, std::string>>& files);

    // Prepares text (unless a statement is kept), runs it with one integer parameter per value
    // and fetches every row; the statement stays for another run.
    RowList Run(const char* text, std::vector<int32_t> values = {});
    // Drops the kept statement.
    void Drop();

    // The scan requests (class 5) of the given codes received since the last call, as hex text
    // without the length prefix and the request id.
    std::vector<std::string> ScanRequests(std::vector<int> codes);

    vrex_test::TempDir root_{"vrex-scan-capture"};
    int hdl_ = -1;
    size_t seen_ = 0;
};

// Four bytes of n as the capture shows them (the server's byte order is 1234).
std::string le32(uint32_t n);

} // namespace image_test
