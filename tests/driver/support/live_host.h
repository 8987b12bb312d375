// The server side of a live driver session for the driver's tests: the session host program (each
// connection served in a process of its own, as the server's client handlers serve it) started
// on a free loopback port with a configuration tree of its own in a temporary folder.
//
// Threads: one test thread.
#pragma once

#include <string>
#include <vector>

#include "support/env_guard.h"
#include "support/session_host_process.h"
#include "support/temp_dir.h"

namespace vrex_test {

class LiveHost {
  public:
    // settings: further options of the host ("--no-crypto"); dsn and users: the texts of the
    // host's data-source and user files. False when it did not start.
    bool start(const std::vector<std::string>& settings = {}, const std::string& dsn = "",
               const std::string& users = "");
    int port() const { return host_.port(); }
    // Has the host renew its RSA key pair: the new generation, 0 when it did not.
    unsigned renew_keys() { return host_.renew_keys(); }
    std::string log() const { return host_.log(); }
    std::string stderr_text() const { return host_.stderr_text(); }

  private:
    TempDir dir_{"drvhost"};
    EnvGuard env_;
    SessionHostProcess host_;
};

} // namespace vrex_test
