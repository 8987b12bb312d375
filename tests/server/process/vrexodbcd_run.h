// Runs of the real vrexodbcd program for the command-line tests: arguments, extra descriptors kept
// under their numbers, standard output and error captured, the exit code after a bounded wait.
// Thread rule: called from the test thread, which a run blocks until the program has ended.
#pragma once

#include <string>
#include <vector>

namespace vrex_test {

struct RunResult {
    int code = -1; // exit code; -1 when it did not end by itself in time (then killed)
    std::string out;
    std::string err;
};

RunResult run_vrexodbcd(const std::vector<std::string>& args, const std::vector<int>& keep_fds = {});

} // namespace vrex_test
