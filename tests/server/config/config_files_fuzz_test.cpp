// Bounded fuzz loop over the [Access] and [Encryption] sections and the data-source, user and
// passwords files.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fuzz/server/config_files_fuzz.h"
#include "support/fuzz_loop.h"
#include "support/trace_capture.h"

namespace {

TEST(ConfigFilesFuzz, SectionsAndFiles) {
    // Bad entries are traced; keep them out of the test's output.
    vrex_test::TraceCapture quiet("");
    // The first byte picks the file: 0 [Access], 1 [Encryption], 2 data sources, 3 users,
    // 4 passwords.
    std::vector<std::string> seeds = {
        std::string("\0", 1) +
            "Allow = 127.0.0.1/255.255.255.0\nDeny = [::1]/64\nAllow = dbhost/24\nDeny = ALL\n",
        std::string("\0", 1) +
            "Allow = 10.0.0.0/8\nDeny = [fe80::1\nAllow = 1.2.3.4/33\nDeny=-x\n[Encryption]\n",
        "\x01On = 127.0.0.1\nOff = [::1]/129\nRSAExchangeKeySize = 2048\nAESSessionKeySize = 192\n",
        "\x01KeyRefreshInterval = 0\nRSAExchangeKeySize = 1000\nAESSessionKeySize = 256x\nOn = ALL\n",
        "\x02[Orders]\nDatabase = localhost:zelvdb/ORDERS\nLogin = orders\nPassKey = orders_db\n"
        "EnableWrite = readonly\nUserList = demo\n[T]\nDatabase = d\nPassword = pw\nUseLocks = db\n",
        "\x02[A]\nDatabase = [::1]:7/db\nGroupReadList = a,b\nRepository = r\nEscapeChar = \n[~$]\n",
        "\x03[demo]\nPassKey = demo_user\nGroupList = readers\n[ann]\nPassword = pw\nName = Ann\n",
        "\x03[x]\nPassword =\n[]\nGroupList = ,,\n",
        "\x04orders_db: $b1|00112233445566778899aabbccddeeff\ndemo_user: plain\nk: $b1|0\n: $b1|\n",
    };
    vrex_test::FuzzLoopOptions options;
    options.mutations_per_seed = 60;
    options.random_inputs = 300;
    options.max_random_size = 64;
    EXPECT_GT(vrex_test::run_fuzz_loop(fuzz_config_files, seeds, options), seeds.size());
}

} // namespace
