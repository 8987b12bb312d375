// The stand-in database server as a real process for one test: started on a free loopback port
// with the test's settings, with its trace log and the capture of every frame it received in a
// private temporary folder, and stopped with SIGTERM when the object goes away.
#pragma once

#include <string>
#include <vector>

#include "support/server_process.h"
#include "support/temp_dir.h"

namespace vrex_test {

class ZvdbsrvProcess {
  public:
    // binary: path of zvdbsrv (tests get it from CMake); settings: further command-line options.
    bool start(const std::string& binary, const std::vector<std::string>& settings = {});
    int stop() { return server_.stop(); }

    int port() const { return server_.port(); }
    std::string port_text() const { return std::to_string(server_.port()); }
    std::string address() const { return server_.address(); }
    // Frames received so far, one per line: hex bytes of the length prefix and body.
    std::vector<std::string> captured() const;
    std::string log() const { return read_file(dir_.file("trace.log")); }
    const TempDir& dir() const { return dir_; }
    ServerProcess& process() { return server_; }

  private:
    TempDir dir_{"zvdbsrv"};
    ServerProcess server_;
};

// Bytes as the capture writes them: two hex digits each, separated by single blanks.
std::string hex_bytes(const std::vector<unsigned char>& bytes);

} // namespace vrex_test
