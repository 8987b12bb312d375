// vrexodbcd as a real process for one test: a product tree in a temporary folder (settings file,
// configuration, data sources and users in their real formats), the stand-in database server with
// the SHOP database behind it, free loopback ports read from the port file, and helpers to look at
// the running server from outside: its log, its client handlers, its status page.
#pragma once

#include <sys/types.h>

#include <functional>
#include <string>
#include <vector>

#include "support/child_process.h"
#include "support/temp_dir.h"
#include "support/vrexodbcd_process.h"
#include "support/zvdbsrv_process.h"

namespace vrex_test {

class OdbcServer {
  public:
    // Starts zvdbsrv and vrexodbcd with these lines added to the configuration's [config] section
    // (further sections may follow; LogFlags there replaces the fixture's), these command-line arguments,
    // these data-source sections after the fixture's (@DB@ stands for the database server's address), and
    // these further settings of zvdbsrv. The ODBC and HTTP services listen on free IPv4 loopback ports.
    // false when either does not come up.
    bool start(const std::string& config = "", const std::vector<std::string>& args = {},
               const std::string& more_dsn = "", const std::vector<std::string>& database_settings = {});
    // Runs before the server is started, its files written (to change their rights, say).
    void before_start(std::function<void()> prepare) { before_start_ = std::move(prepare); }
    // The packaged layout: the server runs as the unprivileged user nobody over root's files
    // (mode 0640, nobody's group), so that it can take no lease on them. Call before start (a
    // before_start of the test's own runs after the files are handed over). "" when it can, else
    // why not (not run as root, no setpriv, a temporary folder others cannot reach).
    std::string run_unprivileged();
    // As start, with the three files given whole (main, data sources, users; @DB@ as above).
    bool start_files(const std::string& main, const std::string& dsn, const std::string& users,
                     const std::vector<std::string>& args = {},
                     const std::vector<std::string>& database_settings = {});
    // The lines that start's main file begins with (its [config] header and six settings), and
    // the fixture's data-source and user files.
    std::string base_config() const;
    static std::string fixture_dsn();
    static std::string fixture_users();
    // The path of a file of the server's tree ("etc/odbc.cfg").
    std::string file(const std::string& name) const { return dir_.file(name); }

    std::string address() const { return "127.0.0.1:" + std::to_string(port_); }
    // The connection string that logs fred in to the server's Shop data source through the driver
    // of that name or path: no ODBC.INI section is read.
    std::string connect_string(const std::string& driver) const {
        return "DRIVER={" + driver + "};Server=127.0.0.1;Service=" + std::to_string(port_) +
               ";ServerDSN=Shop;UID=fred;PWD=fredpw";
    }
    int port() const { return port_; }
    int http_port() const { return http_port_; }
    ChildProcess& process() { return server_; }
    // The stand-in database server behind it (a test may stop it under a running session).
    ZvdbsrvProcess& database() { return database_; }
    std::string log() const { return read_file(dir_.file("server.log")); }
    // What the server wrote to its standard error.
    std::string error_output() const { return read_file(dir_.file("stderr")); }
    // Writes a file of the server's tree ("etc/odbc.pswd"), private as the others: the next
    // connection reads it afresh.
    void rewrite(const std::string& name, const std::string& text) const;

    // Process ids of the client handlers started so far, in their order.
    std::vector<pid_t> handlers() const;
    // The inherited descriptor numbers on the command line of the n-th client handler (from 0):
    // parent handle, socket, segment. false when the log does not show them.
    bool handler_descriptors(size_t n, int* parent, int* socket, int* segment) const;

    // The answer of the status page to a GET of path (the whole response, headers included).
    std::string http_get(const std::string& path) const;

  private:
    bool hand_over_to_nobody() const;

    TempDir dir_{"e2e"};
    ZvdbsrvProcess database_;
    ChildProcess server_;
    int port_ = 0;
    int http_port_ = 0;
    std::function<void()> before_start_;
    std::vector<std::string> launcher_;
};

// Starts the stand-in database server with the SHOP database of the fixtures and the database
// logins of its data sources (dbuser/dbpass, fred/fredpw), and these further settings of zvdbsrv.
bool start_shop_database(ZvdbsrvProcess& database, const std::vector<std::string>& more_settings = {});

// A TCP connection to 127.0.0.1:port from the loopback address local; -1 on failure.
int connect_from(const char* local, int port);
// Whether the server ends a connection from local before answering anything.
bool refused_from(const char* local, int port);

// The child processes of pid (a listener's client handlers, one not yet past its exec too): the
// log at the default level does not name them.
std::vector<pid_t> children_of(pid_t pid);

// Waits until the process has ended, at most guard_ms. Works for any process, not only children.
bool wait_process_end(pid_t pid, int guard_ms);

} // namespace vrex_test
