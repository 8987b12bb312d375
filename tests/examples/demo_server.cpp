/*
 * Starts a server on a temporary copy of the demo database and runs programs against it,
 * collecting their output. SetUp has to succeed first, because run and run_with_input put the
 * running server's address on the command line; both end in run_args, which checks the exit code
 * and returns the text.
 */
#include "demo_server.h"

#include <sys/wait.h>

#include <filesystem>
#include <fstream>

namespace examples_test {

void DemoServer::SetUp() {
    // The recursive copy creates ORDERS itself but not its parent, so root must exist first.
    std::filesystem::create_directories(dir_.file("root"));
    std::filesystem::copy(VREX_SOURCE_DIR "/demo/ORDERS", dir_.file("root/ORDERS"),
                          std::filesystem::copy_options::recursive);
    // Capabilities as in the demo: transactions, scans, block reads, full-text words.
    ASSERT_TRUE(server_.start(ZVDBSRV_PATH,
                              {"--root", dir_.file("root"), "--port", "0", "--port-file", dir_.file("port"),
                               "--capabilities", "0x4212"},
                              dir_.file("port"), dir_.file("zvdbsrv.err")))
        << vrex_test::read_file(dir_.file("zvdbsrv.err"));
}

std::string DemoServer::run_args(const char* program, const std::vector<std::string>& args, int exit_code) {
    const std::string out = dir_.file(std::filesystem::path(program).filename().string() + ".out");
    // Runs of the same program share one output file name, so an earlier run's text is removed
    // first.
    std::filesystem::remove(out);
    vrex_test::ChildProcess child;
    // EXPECT, since ASSERT can't be used in a function that returns a value.
    EXPECT_TRUE(child.start(program, args, out));
    const int status = child.wait_exit();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == exit_code)
        << program << " ended with wait status " << status << ", expected exit code " << exit_code << ":\n"
        << vrex_test::read_file(out);
    return vrex_test::read_file(out);
}

std::string DemoServer::run(const char* program, const std::vector<std::string>& more_args, int exit_code) {
    std::vector<std::string> args = {database()};
    args.insert(args.end(), more_args.begin(), more_args.end());
    return run_args(program, args, exit_code);
}

std::string DemoServer::run_with_input(const char* program, const std::string& input, int exit_code) {
    const std::string in = dir_.file("input.sql");
    // The temporary stream closes at the end of this statement, so the input is fully written
    // before the shell opens it.
    std::ofstream(in) << input;
    // The shell only redirects standard input; the program replaces it.
    return run_args("/bin/sh", {"-c", "exec \"$0\" \"$1\" < \"$2\"", program, database(), in}, exit_code);
}

} // namespace examples_test
