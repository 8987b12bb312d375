// Bounded fuzz loop over random [config] sections.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fuzz/server/config_fuzz.h"
#include "support/fuzz_loop.h"
#include "support/trace_capture.h"

namespace {

TEST(ConfigFuzz, RandomConfigSections) {
    // Bad values are traced; keep them out of the test's output.
    vrex_test::TraceCapture quiet("");
    // Short seeds: every truncation of each one is run too.
    std::vector<std::string> seeds = {
        "Service=x/46\nHttpService=80/4\nNoDns=off\n",      "Security=ldap\nPanic=dump\nCharset=HPROMAN8\n",
        "LdapTimeout=-1\nTmpDir=.\nLogFile=x\nArraySep=\n", "UserFile=/u\nSecurity=db\nService=1/5\n",
        "Title='a;b'\nLang=\"de\" # c\nFTSOptions=3\n",
    };
    vrex_test::FuzzLoopOptions options;
    options.mutations_per_seed = 40;
    options.random_inputs = 300;
    options.max_random_size = 64;
    EXPECT_GT(vrex_test::run_fuzz_loop(fuzz_config_file, seeds, options), seeds.size());
}

} // namespace
