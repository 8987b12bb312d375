// An OpenLDAP server (slapd) for one test: a temporary configuration with an mdb database under
// the suffix "dc=test" loaded from the test's LDIF, served on a free loopback port, stopped with
// SIGTERM when the object goes away. start() returns when slapd reports that its listeners are
// polled (it reads slapd's own log; no sleeping). One test thread owns each object.
#pragma once

#include <sys/types.h>

#include <string>
#include <thread>

#include "support/temp_dir.h"

namespace vrex_test {

class SlapdProcess {
  public:
    static constexpr const char* kBinary = "/usr/sbin/slapd";
    static constexpr const char* kSuffix = "dc=test";
    // True when slapd and slapadd are installed.
    static bool available();

    SlapdProcess() = default;
    ~SlapdProcess() { stop(); }
    SlapdProcess(const SlapdProcess&) = delete;
    SlapdProcess& operator=(const SlapdProcess&) = delete;

    // Loads ldif (entries below kSuffix; the suffix entry itself is added first) and starts the
    // server. False on any failure; error() then tells why.
    bool start(const std::string& ldif);
    void stop();

    int port() const { return port_; }
    // "127.0.0.1:<port>" and "ldap://127.0.0.1:<port>".
    std::string host_port() const { return "127.0.0.1:" + std::to_string(port_); }
    std::string uri() const { return "ldap://" + host_port(); }
    const std::string& error() const { return error_; }

  private:
    TempDir dir_{"slapd"};
    pid_t pid_ = -1;
    int out_fd_ = -1;
    std::thread drain_;
    int port_ = 0;
    std::string error_;
};

// A loopback TCP port that nothing listens on at the moment of the call.
int free_loopback_port();

} // namespace vrex_test
