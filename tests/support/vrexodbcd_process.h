// vrexodbcd as a real process for tests and benchmarks: a product tree in a folder (the settings
// file naming its etc and lib folders; the configuration, data-source, user and passwords files in
// their real formats), the program started with VREXODBCD_PORT_FILE, and the ports it bound read
// from that file once it listens (no polling).
//
// Threads: the caller's one thread.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "support/child_process.h"
#include "support/temp_dir.h"

namespace vrex_test {

struct VrexodbcdSetup {
    std::string binary;
    std::string config; // the whole main file
    std::string dsn;    // odbc.dsn
    std::string users;  // odbc.user
    std::vector<std::string> args;
    std::function<void()> before_start; // run once the files are written
    // A program that runs the server with its arguments after its own (setpriv ... --), or none.
    std::vector<std::string> launcher;
};

// Writes the tree into dir and starts the program as process (standard error to dir/stderr).
// Fills the ODBC and HTTP ports; false (with the reason on standard error) when it did not come up.
bool start_vrexodbcd(const TempDir& dir, const VrexodbcdSetup& setup, ChildProcess& process, int* port,
                     int* http_port);

} // namespace vrex_test
