// How the server's program is linked, as readelf reports it: what every client handler pays at its
// start (each is the program started afresh, so each shared library is loaded and bound per
// connection). Its protections are those of every shipped file (tests/linking).
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "server/process/vrexodbcd_run.h"
#include "support/env_guard.h"

namespace {

#ifdef VREXODBCD_PATH
// readelf's report with these options on the program (its errors included).
std::string readelf_of_program(const std::string& options) {
    std::string out;
    FILE* pipe = popen(("readelf " + options + " '" VREXODBCD_PATH "' 2>&1").c_str(), "r");
    if (pipe == nullptr)
        return out;
    char buf[4096];
    for (size_t n; (n = fread(buf, 1, sizeof buf, pipe)) > 0;)
        out.append(buf, n);
    pclose(pipe);
    return out;
}

bool linked_has(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

TEST(ServerProgram, CarriesItsCppRuntime) {
    const std::string dynamic = readelf_of_program("-d -W");
    ASSERT_TRUE(linked_has(dynamic, "(NEEDED)")) << dynamic;
    EXPECT_TRUE(linked_has(dynamic, "libc.so")) << dynamic;
    for (const char* lib : {"libstdc++", "libgcc_s"})
        EXPECT_FALSE(linked_has(dynamic, lib)) << lib << " in\n" << dynamic;
}

// The role's thread (a client handler's session, or here the answer to -version) ends by
// returning: a thread ended from within is unwound, for which the C library loads and binds the
// shared unwinder in every process.
TEST(ServerProgram, EndsItsRoleThreadWithoutUnwinding) {
    vrex_test::EnvGuard env;
    env.set("LD_DEBUG", "bindings"); // the dynamic loader lists each symbol it binds
    vrex_test::RunResult run = vrex_test::run_vrexodbcd({"-version"});
    EXPECT_EQ(run.code, 0) << run.err;
    EXPECT_TRUE(linked_has(run.err, "binding file")) << run.err.substr(0, 2000);
    EXPECT_FALSE(linked_has(run.err, "_Unwind_ForcedUnwind"));
}
#endif

} // namespace
