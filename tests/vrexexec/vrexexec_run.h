// Runs of the real vrexexec program for its tests: arguments, standard input from a text, standard
// output and error captured, the exit code after a bounded wait. The environment is the test's own
// (set it with an EnvGuard before the run).
//
// Threads: called from the test thread, which a run blocks until the program has ended.
#pragma once

#include <string>
#include <vector>

namespace vrex_test {

struct ExecResult {
    int code = -1; // exit code; -1 when it did not end by itself in time (then killed) or by a signal
    std::string out;
    std::string err;
};

// args: argv[1..] (argv[0] is "vrexexec"); input: the whole of standard input. no_terminal: the
// program runs in a session of its own (setsid), so it has no controlling terminal to open even
// when the tests run from one.
ExecResult run_vrexexec(const std::vector<std::string>& args, const std::string& input = "",
                        bool no_terminal = false);

} // namespace vrex_test
