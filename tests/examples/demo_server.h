// The example programs' test fixture: zvdbsrv serves a private copy of demo/ORDERS with the
// demo's capabilities, and run() starts an example program against it as the demo does.
// Threads: test code, one thread.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/server_process.h"
#include "support/temp_dir.h"

namespace examples_test {

class DemoServer : public ::testing::Test {
  protected:
    void SetUp() override;

    // The demo database's address for the programs: "127.0.0.1:<port>/ORDERS".
    std::string database() const { return server_.address() + "/ORDERS"; }
    // Runs program with the arguments (the database first unless args says otherwise); its output
    // (standard output and error). The program must end with exit code exit_code.
    std::string run_args(const char* program, const std::vector<std::string>& args, int exit_code = 0);
    // Runs program on the demo database with more_args after it; see run_args.
    std::string run(const char* program, const std::vector<std::string>& more_args = {}, int exit_code = 0);
    // Runs program on the demo database with input as its standard input; see run_args.
    std::string run_with_input(const char* program, const std::string& input, int exit_code = 0);

    vrex_test::TempDir dir_{"examples"};
    vrex_test::ServerProcess server_;
};

} // namespace examples_test
