// Runs a program as a real child process for integration tests: start it with arguments and
// extra environment, wait (event-driven, never by sleeping) for a file it writes once it is
// ready, and stop it with SIGTERM at the end. Standard error goes to a file the test can read.
// One test thread owns each ChildProcess.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace vrex_test {

class ChildProcess {
  public:
    ChildProcess() = default;
    ~ChildProcess(); // stops the child when it still runs
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // Starts program with argv[1..] = args; env entries ("NAME=value") are added to ours.
    // Standard output and error are appended to stderr_path when it is not empty.
    bool start(const std::string& program, const std::vector<std::string>& args,
               const std::string& stderr_path = "", const std::vector<std::string>& env = {});

    // Waits until path exists (created or renamed into place) or the child ends or the guard
    // time runs out. Returns true when the file is there.
    bool wait_for_file(const std::string& path, int guard_ms = 30000);

    // Waits for the child to end by itself; returns its wait status or -1 (guard time passed).
    int wait_exit(int guard_ms = 30000);

    // Sends SIGTERM and waits for the end (SIGKILL after the guard time). Returns the wait
    // status, or -1 when no child runs.
    int stop(int guard_ms = 20000);

    bool running() const { return pid_ > 0; }
    pid_t pid() const { return pid_; }

  private:
    bool wait_pidfd(int guard_ms);
    int reap();

    pid_t pid_ = -1;
    int pidfd_ = -1;
};

} // namespace vrex_test
