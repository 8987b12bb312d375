// Runs of vrexodbcd (see vrexodbcd_run.h).
#ifdef VREXODBCD_PATH

#include "server/process/vrexodbcd_run.h"

#include <fcntl.h>
#include <unistd.h>

#include "platform/spawn.h"
#include "support/run_to_end.h"
#include "support/temp_dir.h"

namespace vrex_test {

// Points the child's descriptors 1 and 2 at files in a temporary directory, waits for it through
// run_to_end and then reads both files back. With files instead of pipes, nobody has to drain the
// output while the child runs.
RunResult run_vrexodbcd(const std::vector<std::string>& args, const std::vector<int>& keep_fds) {
    RunResult result;
    TempDir dir("vrexrun");
    int out = open(dir.file("out").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    int err = open(dir.file("err").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    SpawnRequest req;
    req.args = {"vrexodbcd"};
    req.args.insert(req.args.end(), args.begin(), args.end());
    req.std_fds[1] = out;
    req.std_fds[2] = err;
    req.keep_fds = keep_fds;
    // When either file could not be opened nothing is started, and result.code keeps its initial
    // -1.
    if (out >= 0 && err >= 0)
        result.code = run_to_end(VREXODBCD_PATH, req);
    close(out);
    close(err);
    result.out = read_file(dir.file("out"));
    result.err = read_file(dir.file("err"));
    return result;
}

} // namespace vrex_test

#endif
