// Starting zvdbsrv for a benchmark: the server binary of the same build (../tools/zvdbsrv/zvdbsrv
// next to the benchmark program) unless ZVDBSRV names one, serving the database root in dir on a
// free loopback port, started and stopped the way the tests start theirs (port file, no polling).
//
// Threads: the benchmark's one thread.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "support/server_process.h"
#include "support/temp_dir.h"

// The benchmarks' tables run to millions of rows, beyond the stand-in's default memory bound.
inline constexpr const char* kBenchMaxMemory = "8192";

// False, with the server's complaint on standard error, when it did not start.
inline bool start_bench_zvdbsrv(const vrex_test::TempDir& dir, vrex_test::ServerProcess& server,
                                const char* capabilities) {
    namespace fs = std::filesystem;
    const char* env = std::getenv("ZVDBSRV");
    const std::string bin =
        env ? env : (fs::read_symlink("/proc/self/exe").parent_path() / "../tools/zvdbsrv/zvdbsrv").string();
    if (server.start(bin,
                     {"--root", dir.path(), "--port", "0", "--port-file", dir.file("port"), "--capabilities",
                      capabilities, "--max-memory", kBenchMaxMemory},
                     dir.file("port"), dir.file("zvdbsrv.err")))
        return true;
    std::fprintf(stderr, "zvdbsrv: %s\n", vrex_test::read_file(dir.file("zvdbsrv.err")).c_str());
    return false;
}
