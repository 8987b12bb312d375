// vrexodbcd over the big table's database for the benchmarks that read through the server: the
// program of the benchmark's own build (unless VREXODBCD names one), the data source Big on the
// database at db_address ("host:port/BENCH") and its user bench. The caller adds the [config].
//
// Threads: the benchmark's one thread.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>

#include "support/vrexodbcd_process.h"

inline vrex_test::VrexodbcdSetup big_vrexodbcd_setup(const std::string& db_address) {
    vrex_test::VrexodbcdSetup setup;
    const char* env = std::getenv("VREXODBCD");
    setup.binary =
        env ? env
            : (std::filesystem::read_symlink("/proc/self/exe").parent_path() / "../src/server/vrexodbcd")
                  .string();
    setup.dsn = "[Big]\nDatabase = " + db_address + "\nLogin = bench\nPassword = bench\n";
    setup.users = "[bench]\nPassword = bench\n";
    return setup;
}
