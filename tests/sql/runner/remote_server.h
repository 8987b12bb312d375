// The server of the remote roads: a vrexodbcd of the build on free loopback ports, with one data
// source "Case" that opens the file's databases on the file's database server in the file's modes,
// lock and aliases, and carries the engine settings the file made before its first statement
// (record-number name, escape, qualifier, connection options, array separator, temporary folder).
// Sessions are secure when asked for: the configuration then encrypts every connection. A setting
// changed between statements rewrites the files: each client handler reads them when it starts,
// so the road's next session has it.
//
// Threads: one per process.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "runner/road.h"
#include "support/child_process.h"
#include "support/temp_dir.h"

namespace sql_runner {

// The data source's name and its one user.
inline constexpr const char* kCaseDsn = "Case";
inline constexpr const char* kCaseUser = "runner";
inline constexpr const char* kCasePassword = "runnerpw";

class RemoteServer {
  public:
    explicit RemoteServer(std::string program) : program_(std::move(program)) {}

    // Keeps a setting of a "set" line for the data source, the configuration or the session's
    // handshake (the identifier quote); false with the reason when there is no place for it. Once
    // the server runs, its files are rewritten for the next session.
    bool setting(const std::string& name, const std::string& value, std::string* error);
    // Starts the server; false with the reason in *error.
    bool start(const RoadSetup& setup, bool secure, std::string* error);
    int port() const { return port_; }
    bool secure() const { return secure_; }
    // The qualifier the server names a session's results by: the data source's Qualifier, else
    // its name.
    std::string default_qualifier() const;
    // The identifier quote character a session announces, 0 for the default.
    char quote() const { return quote_; }

  private:
    // The data source's section and the configuration as the settings make them.
    std::string dsn_text() const;
    std::string config_text() const;

    std::string program_;
    RoadSetup setup_;
    bool secure_ = false;
    bool started_ = false;
    std::vector<std::pair<std::string, std::string>> settings_; // name, value; the last one counts
    char quote_ = 0;
    vrex_test::TempDir dir_{"sqlroad"};
    vrex_test::ChildProcess process_;
    int port_ = 0;
};

// A record that ends the transaction, which the remote roads send as the client's commit or
// rollback request: 0 for COMMIT [WORK], 1 for ROLLBACK [WORK], -1 for any other statement.
int transaction_end(const std::string& text);

// The text of a refusal as the server composes it: "SQLSTATE - message", the info text on a line
// of its own, then the status's detail lines after an empty line.
std::string server_error_text(int status, const std::string& sqlstate, const std::string& info);

} // namespace sql_runner
