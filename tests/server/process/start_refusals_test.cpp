// vrexodbcd started with an administrator's wrong values, one at a time: whether it starts, and
// that the message names the value and where it stands. A start that is refused ends at once, so
// the table stays cheap; one that starts is stopped as soon as it listens.
#ifdef VREXODBCD_PATH

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <utility>
#include <vector>

#include "support/child_process.h"
#include "support/temp_dir.h"
#include "support/vrexodbcd_process.h"

namespace {

using vrex_test::read_file;

bool has(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

constexpr const char* kBase = "[config]\nService = 0/4\nNoDns = 1\n"; // lines 1-3
constexpr const char* kDsn = "[SHOP]\nDatabase = shop\nLogin = u\n";

struct Case {
    const char* what;
    std::string config; // after kBase; "@" stands for the main file's path in the message
    std::string dsn;    // the data-source file ("@" for its path)
    std::vector<std::string> args;
    bool starts;
    std::string message; // "" for none to look for
    std::string absent;  // a text that must not appear ("" for none)
    Case(const char* w, std::string cfg, std::string d, std::vector<std::string> a, bool s, std::string m,
         std::string n = "")
        : what(w), config(std::move(cfg)), dsn(std::move(d)), args(std::move(a)), starts(s),
          message(std::move(m)), absent(std::move(n)) {}
};

// "@" in a message stands for the file's path.
std::string placed(std::string text, const std::string& path) {
    for (std::size_t at; (at = text.find('@')) != std::string::npos;)
        text.replace(at, 1, path);
    return text;
}

TEST(StartRefusals, EachWrongValueIsNamedAndGuardsFailClosed) {
    const std::string bad = "Bad configuration value: ";
    const std::string refused = " (a setting that guards access: refused)";
    const std::vector<Case> cases = {
        // Settings that guard access: a value that cannot be taken stops the start.
        {"TmpDsn word",
         "TmpDsn = maybe\n",
         kDsn,
         {},
         false,
         bad + "[config].TMPDSN='maybe' in @ line 4" + refused},
        {"MaxClients letters",
         "MaxClients = abc\n",
         kDsn,
         {},
         false,
         "[config].MAXCLIENTS='abc' in @ line 4"},
        {"LoginDelayMax exponent", "LoginDelayMax = 1e3\n", kDsn, {}, false, "[config].LOGINDELAYMAX='1e3'"},
        {"LoginFailureForget unit",
         "LoginFailureForget = 10s\n",
         kDsn,
         {},
         false,
         "[config].LOGINFAILUREFORGET='10s'"},
        {"LoginDelay letters", "LoginDelay = abc\n", kDsn, {}, false, "[config].LOGINDELAY='abc'"},
        {"MaxLoginsPerPeer negative",
         "MaxLoginsPerPeer = -1\n",
         kDsn,
         {},
         false,
         "[config].MAXLOGINSPERPEER='-1'"},
        {"LoginTimeout junk", "LoginTimeout = 30x\n", kDsn, {}, false, "[config].LOGINTIMEOUT='30x'"},
        {"Security word",
         "Security = odbcx\n",
         kDsn,
         {},
         false,
         "[config].SECURITY='odbcx' in @ line 4" + refused},
        {"Encryption rule",
         "[Encryption]\nOn = 10.0.0.0/99\n",
         kDsn,
         {},
         false,
         "Bad ipv4 subnet specification: 10.0.0.0/99"},
        {"Encryption size",
         "[Encryption]\nRsaExchangeKeySize = 2048bits\n",
         kDsn,
         {},
         false,
         "[Encryption].RSAEXCHANGEKEYSIZE='2048bits' in @ line 5" + refused},
        {"Access subnet",
         "[Access]\nAllow = 10.0.0.0/99\n",
         kDsn,
         {},
         false,
         "Bad ipv4 subnet specification: 10.0.0.0/99"},
        {"data source Encryption",
         "",
         std::string(kDsn) + "Encryption = maybe\n",
         {},
         false,
         bad + "[SHOP].ENCRYPTION='maybe' in @ line 4" + refused},
        // Ports: outside 0-65535 refused, from the file and from the command line.
        {"Service port", "Service = 70000\n", kDsn, {}, false, "[config].SERVICE='70000' in @ line 4"},
        {"-s port", "", kDsn, {"-s", "99999"}, false, "Bad service for -s: '99999'"},
        {"-h port", "", kDsn, {"-h", "65536"}, false, "Bad service for -h: '65536'"},
        // Paths that are no regular file: refused at once, naming the file.
        {"device",
         "",
         kDsn,
         {"-c", "/dev/zero"},
         false,
         "Failed to open configuration file '/dev/zero': not a regular file"},
        {"folder", "", kDsn, {"-c", "/"}, false, "Failed to open configuration file '/': not a regular file"},
        // Taken, or reported and ignored: the server starts and says what it saw.
        {"boolean spellings",
         "UseKeepAlive = off\nTmpDsn = false\nWorkAroundSignAmbiguity = true\n",
         kDsn,
         {},
         true,
         "",
         "Bad configuration value"},
        {"unknown section",
         "[confg]\nTmpDsn = no\n",
         kDsn,
         {},
         false,
         "Unsupported configuration section: [CONFG] in @ line 4 (refused)"},
        {"unknown key",
         "Tmpdns = no\n",
         kDsn,
         {},
         false,
         "Unsupported configuration item: [config].TMPDNS in @ line 4 (refused)"},
        {"FTSOptions junk",
         "FTSOptions = 1x\n",
         kDsn,
         {},
         true,
         bad + "[config].FTSOPTIONS='1x' in @ line 4 (ignored)"},
        {"no Database line",
         "",
         "[SHOP]\nLogin = shop\n",
         {},
         true,
         "data source [SHOP] in @ names no database (no Database line)"},
        {"writes without locks",
         "",
         std::string(kDsn) + "EnableWrite = full\n",
         {},
         true,
         "data source [SHOP] allows writes without locks: concurrent writers can lose updates"},
        {"writes with locks",
         "",
         std::string(kDsn) + "EnableWrite = full\nUseLocks = set\n",
         {},
         true,
         "",
         "without locks"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        vrex_test::TempDir dir("refusal");
        vrex_test::VrexodbcdSetup setup;
        setup.binary = VREXODBCD_PATH;
        setup.config = kBase + c.config;
        setup.dsn = c.dsn;
        setup.args = c.args;
        vrex_test::ChildProcess process;
        int port = 0, http_port = 0;
        bool started = vrex_test::start_vrexodbcd(dir, setup, process, &port, &http_port);
        EXPECT_EQ(started, c.starts);
        if (started) {
            EXPECT_NE(process.stop(), -1);
        } else {
            int status = process.wait_exit();
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status;
        }
        std::string err = read_file(dir.file("stderr"));
        bool dsn_case = has(c.message, "data source") || has(c.message, "[SHOP]");
        std::string file = dir.file(dsn_case ? "etc/odbc.dsn" : "etc/odbc.cfg");
        if (!c.message.empty()) {
            EXPECT_TRUE(has(err, placed(c.message, file))) << placed(c.message, file) << "\n" << err;
        }
        if (!c.absent.empty()) {
            EXPECT_FALSE(has(err, c.absent)) << err;
        }
        // A start says where it listens; a refused one says it did not.
        EXPECT_EQ(has(err, "Listening for ODBC on 0.0.0.0:" + std::to_string(port)), c.starts) << err;
        EXPECT_EQ(has(err, "terminating") || has(err, "Bad service for"), !c.starts) << err;
    }
}

TEST(StartRefusals, FifoConfigurationIsRefusedNotWaitedOn) {
    vrex_test::TempDir dir("fifo");
    std::string fifo = dir.file("odbc.cfg");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    vrex_test::VrexodbcdSetup setup;
    setup.binary = VREXODBCD_PATH;
    setup.config = kBase;
    setup.args = {"-c", fifo};
    vrex_test::ChildProcess process;
    int port = 0, http_port = 0;
    EXPECT_FALSE(vrex_test::start_vrexodbcd(dir, setup, process, &port, &http_port));
    std::string err = read_file(dir.file("stderr"));
    EXPECT_TRUE(has(err, "Failed to open configuration file '" + fifo + "': not a regular file")) << err;
}

} // namespace

#endif
