// Runs of vrexexec (see vrexexec_run.h).
#include "vrexexec/vrexexec_run.h"

#include <fcntl.h>
#include <unistd.h>

#include <fstream>

#include "platform/spawn.h"
#include "support/run_to_end.h"
#include "support/temp_dir.h"

namespace vrex_test {

// The standard streams are files in a temporary folder, not pipes, so large output cannot fill a
// pipe and block the program while the test waits.
ExecResult run_vrexexec(const std::vector<std::string>& args, const std::string& input, bool no_terminal) {
    ExecResult result;
    TempDir dir("vrexexec");
    // The unnamed stream ends with this statement, which flushes the input before it is opened for
    // reading.
    std::ofstream(dir.file("in"), std::ios::binary) << input;
    int in = open(dir.file("in").c_str(), O_RDONLY | O_CLOEXEC);
    int out = open(dir.file("out").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    int err = open(dir.file("err").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    SpawnRequest req;
    req.args = {"vrexexec"};
    // With -w, setsid waits for the program and returns its exit status even if it has to fork.
    if (no_terminal)
        req.args = {"setsid", "-w", VREXEXEC_PATH};
    req.args.insert(req.args.end(), args.begin(), args.end());
    req.std_fds[0] = in;
    req.std_fds[1] = out;
    req.std_fds[2] = err;
    // If a file fails to open, nothing runs and code stays -1.
    if (in >= 0 && out >= 0 && err >= 0)
        result.code = run_to_end(no_terminal ? "/usr/bin/setsid" : VREXEXEC_PATH, req);
    close(in);
    close(out);
    close(err);
    result.out = read_file(dir.file("out"));
    result.err = read_file(dir.file("err"));
    return result;
}

} // namespace vrex_test
