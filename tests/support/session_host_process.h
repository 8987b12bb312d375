// The session host test program as a real process for one test: started with a configuration
// file on a free loopback port, its trace log in a private temporary folder, stopped with
// SIGTERM when the object goes away. Each connection to it is one driver session served in a
// process of its own.
#pragma once

#include <string>
#include <vector>

#include "support/server_process.h"
#include "support/temp_dir.h"

namespace vrex_test {

class SessionHostProcess {
  public:
    // binary: path of session_host (tests get it from CMake); config: the configuration file;
    // trace: the trace flags of the log; settings: further options (--no-crypto).
    bool start(const std::string& binary, const std::string& config, const std::string& trace = "*0",
               const std::vector<std::string>& settings = {});
    int stop() { return server_.stop(); }
    // Renews the host's key pair and waits until it is in place: the new generation, or 0.
    unsigned renew_keys();

    int port() const { return server_.port(); }
    std::string log() const { return read_file(dir_.file("trace.log")); }
    std::string stderr_text() const { return read_file(dir_.file("stderr")); }
    const TempDir& dir() const { return dir_; }
    ServerProcess& process() { return server_; }

  private:
    TempDir dir_{"sesshost"};
    ServerProcess server_;
    unsigned generation_ = 1;
};

} // namespace vrex_test
