// The session host as a test's process (see session_host_process.h).
#include "support/session_host_process.h"

#include <signal.h>

namespace vrex_test {

// Runs the host binary through ServerProcess with its files in the private folder, and asks the
// running host for new keys by signal. start() sets the generation to 1, which renew_keys() counts
// up from.
bool SessionHostProcess::start(const std::string& binary, const std::string& config, const std::string& trace,
                               const std::vector<std::string>& settings) {
    std::vector<std::string> args = {
        "-c", config, "--port-file", dir_.file("port"), "--log", dir_.file("trace.log"), "--trace", trace};
    args.insert(args.end(), settings.begin(), settings.end());
    generation_ = 1;
    return server_.start(binary, args, dir_.file("port"), dir_.file("stderr"));
}

unsigned SessionHostProcess::renew_keys() {
    ChildProcess& child = server_.child();
    if (!child.running() || kill(child.pid(), SIGUSR1) != 0)
        return 0;
    // From generation 1 this waits for "renewed-2"; the count moves on only once that file is
    // there.
    unsigned next = generation_ + 1;
    if (!child.wait_for_file(dir_.file("renewed-" + std::to_string(next))))
        return 0;
    generation_ = next;
    return next;
}

} // namespace vrex_test
