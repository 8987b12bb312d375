// How the server's program is linked, as readelf reports it: what every client handler pays at its
// start (each is the program started afresh, so each shared library is loaded and bound per
// connection). Its protections are those of every shipped file (tests/linking).
#include <gtest/gtest.h>

#include <string>

#include "server/process/vrexodbcd_run.h"
#include "support/env_guard.h"
#include "support/readelf.h"

namespace {

#ifdef VREXODBCD_PATH
bool linked_has(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

TEST(ServerProgram, CarriesItsCppRuntime) {
    const std::string dynamic = vrex_test::readelf("-d -W", VREXODBCD_PATH);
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
