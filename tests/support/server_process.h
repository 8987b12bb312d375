// A test's own server process: starts a program that binds a free loopback port (for example
// with "--port 0 --port-file F"), waits until it has written the port to its port file, and stops
// it with SIGTERM. Works for any program that writes its port number as decimal text into a
// file once it listens (zvdbsrv, and the SQL server later).
#pragma once

#include <string>
#include <vector>

#include "support/child_process.h"

namespace vrex_test {

class ServerProcess {
  public:
    // Starts program with args (which name port_file) and waits for the port. On failure the
    // child is stopped and false returned; the standard error text tells why.
    bool start(const std::string& program, const std::vector<std::string>& args, const std::string& port_file,
               const std::string& stderr_path, const std::vector<std::string>& env = {});
    // Stops the process; returns its wait status (-1 when none ran).
    int stop() { return child_.stop(); }

    int port() const { return port_; }
    // Server text for clients: "127.0.0.1:<port>".
    std::string address() const { return "127.0.0.1:" + std::to_string(port_); }
    ChildProcess& child() { return child_; }

  private:
    ChildProcess child_;
    int port_ = 0;
};

} // namespace vrex_test
