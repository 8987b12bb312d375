// idb_ctl commands and arguments, idb_version, idb_capabilities over an open database's
// connection, and the environment read once by the first initialisation (checked in a child
// process, since the first initialisation happens once per process).
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "conn_test_util.h"
#include "dbclient/open/context.h"
#include "support/param_name.h"

namespace {

// Sends idb_ctl commands with good and bad arguments and reads the settings back, then checks the
// trace, the version text and the capabilities of a hand-made database context. The ConnTest
// fixture restores the settings after each test, so rows do not influence one another. Environment
// handling needs a library that was never initialised, so those checks run in child processes that
// report through their exit code.
struct CtlCase {
    int cmd;
    int32_t arg;
    int result;
    int get_cmd; // command that reads the changed setting back (0: none)
    // For a refused command this is the value from before the call, which shows that the refusal
    // changed nothing.
    int32_t readback;
};

// Named by command number and argument ("ctl1_arg_minus1"): each pair occurs once.
std::string param_name(const CtlCase& c) {
    // Test names may hold only letters, digits and underscores, so the sign is spelled out.
    return "ctl" + std::to_string(c.cmd) + "_arg_" + (c.arg < 0 ? "minus" : "") +
           std::to_string(std::abs(c.arg));
}

class CtlTest : public ConnTest, public ::testing::WithParamInterface<CtlCase> {};

TEST_P(CtlTest, CommandResultAndEffect) {
    const CtlCase& c = GetParam();
    // These four calls set the values that refused rows read back: charset 1, server charset -1,
    // byte order 1234 and API level 0. Setting the byte order also returns the IEEE order to 1234.
    // The timeout is not set here, so its refused row relies on the 0 already in force.
    ASSERT_EQ(idb_ctl(IDBCTL_SET_CHARSET, 1), 0);
    ASSERT_EQ(idb_ctl(IDBCTL_SET_SERVER_CHARSET, static_cast<uint32_t>(-1)), 0);
    ASSERT_EQ(idb_ctl(IDBCTL_SET_BYTEORDER, 1234), 0);
    ASSERT_EQ(idb_ctl(IDBCTL_SET_API_COMPAT, 0), 0);
    EXPECT_EQ(idb_ctl(c.cmd, static_cast<uint32_t>(c.arg)), c.result);
    if (c.get_cmd) {
        EXPECT_EQ(idb_ctl(c.get_cmd, 0), c.readback);
    }
}

// Some accepted values do not read back as given: byte order 0 yields 1234.
// IDBCTL_SET_CHARSET_DEFAULT succeeds but leaves the current charset at 1. Commands 4, 9 and 14
// are refused, and their rows read nothing back.
INSTANTIATE_TEST_SUITE_P(
    Commands, CtlTest,
    ::testing::Values(CtlCase{IDBCTL_SET_CHARSET, 0, 0, IDBCTL_GET_CHARSET, 0},
                      CtlCase{IDBCTL_SET_CHARSET, 2, -1, IDBCTL_GET_CHARSET, 1},
                      CtlCase{IDBCTL_SET_CHARSET, -1, -1, IDBCTL_GET_CHARSET, 1},
                      CtlCase{IDBCTL_SET_CHARSET_DEFAULT, 0, 0, IDBCTL_GET_CHARSET, 1},
                      CtlCase{IDBCTL_SET_SERVER_CHARSET, 0, 0, IDBCTL_GET_SERVER_CHARSET, 0},
                      CtlCase{IDBCTL_SET_SERVER_CHARSET, 2, -1, IDBCTL_GET_SERVER_CHARSET, -1},
                      CtlCase{IDBCTL_SET_SERVER_CHARSET, -1, 0, IDBCTL_GET_SERVER_CHARSET, -1},
                      CtlCase{IDBCTL_SET_API_COMPAT, 9000, 0, IDBCTL_GET_API_COMPAT, 9000},
                      CtlCase{IDBCTL_SET_API_COMPAT, 3000, 0, IDBCTL_GET_API_COMPAT, 3000},
                      CtlCase{IDBCTL_SET_API_COMPAT, 8000, -1, IDBCTL_GET_API_COMPAT, 0},
                      CtlCase{IDBCTL_SET_BYTEORDER, 4321, 0, IDBCTL_GET_BYTEORDER, 4321},
                      CtlCase{IDBCTL_SET_BYTEORDER, 0, 0, IDBCTL_GET_BYTEORDER, 1234},
                      CtlCase{IDBCTL_SET_BYTEORDER, 1, -1, IDBCTL_GET_BYTEORDER, 1234},
                      CtlCase{IDBCTL_SET_BYTEORDER_IEEE, 4321, 0, IDBCTL_GET_BYTEORDER_IEEE, 4321},
                      CtlCase{IDBCTL_SET_BYTEORDER_IEEE, 0, 0, IDBCTL_GET_BYTEORDER_IEEE, 1234},
                      CtlCase{IDBCTL_SET_BYTEORDER_IEEE, 3412, -1, IDBCTL_GET_BYTEORDER_IEEE, 1234},
                      CtlCase{IDBCTL_SET_TIMEOUT, 1500, 0, IDBCTL_GET_TIMEOUT, 1500},
                      CtlCase{IDBCTL_SET_TIMEOUT, 0, 0, IDBCTL_GET_TIMEOUT, 0},
                      CtlCase{IDBCTL_SET_TIMEOUT, -1, -1, IDBCTL_GET_TIMEOUT, 0}, CtlCase{4, 0, -1, 0, 0},
                      CtlCase{9, 0, -1, 0, 0}, CtlCase{14, 0, -1, 0, 0}),
    vrex_test::ParamName());

TEST_F(ConnTest, SetByteOrderResetsIeeeOrder) {
    // The IEEE order has to leave 1234 first, otherwise the reset by the next call could not be
    // seen.
    ASSERT_EQ(idb_ctl(IDBCTL_SET_BYTEORDER_IEEE, 4321), 0);
    ASSERT_EQ(idb_ctl(IDBCTL_SET_BYTEORDER, 4321), 0);
    EXPECT_EQ(idb_ctl(IDBCTL_GET_BYTEORDER_IEEE, 0), 1234);
    EXPECT_EQ(idb_ctl(IDBCTL_GET_BYTEORDER, 0), 4321);
}

TEST_F(ConnTest, CtlTracesCommandAndArgumentNames) {
    ASSERT_EQ(idb_ctl(IDBCTL_SET_BYTEORDER, 4321), 0);
    ASSERT_EQ(idb_ctl(IDBCTL_SET_SERVER_CHARSET, 0), 0);
    EXPECT_EQ(idb_ctl(99, 7), -1);
    // The search text spans two trace lines, so it also proves that the argument line directly
    // follows its command line.
    EXPECT_EQ(trace_count(" cmd = IDBCTL_SET_BYTEORDER (10)\nP2:  arg = BIG_ENDIAN (4321)"), 1) << trace();
    EXPECT_EQ(trace_count(" arg = CP_ROMAN8 (0)"), 1);
    EXPECT_EQ(trace_count(" cmd = ** unknown ** (99)"), 1);
}

TEST_F(ConnTest, VersionText) {
    // env_logfile_child() looks for the same version in the log file, so both places change
    // together.
    EXPECT_STREQ(idb_version(), "B.08.40.00");
}

TEST_F(ConnTest, CapabilitiesOfAnOpenDatabase) {
    ASSERT_TRUE(start({"--capabilities", "0x2a851"}));
    idb_server* s = open();
    ASSERT_NE(s, nullptr);
    idb_client* c = idb__get_client(false);
    // The context lives on the stack and is linked at the head of the client's list, so it must be
    // unlinked before the test returns. The checks in between are EXPECT rather than ASSERT, so
    // that a failure still reaches the unlinking.
    idb_context ctx;
    ctx.dbid = 0x7fff0001;
    ctx.server = s;
    ctx.client = c;
    ctx.next = c->contexts;
    c->contexts = &ctx;
    // 0x2a851 = 0x20000 | 0x8000 | 0x2000 | 0x800 | 0x40 | 0x10 | 0x1
    const int expected[14] = {-1, 1, 0, 0, 0, 1, 0, 1, 0, 1, 0, 0, 1, 1};
    // The valid numbers are 1 to 13; number 0 gives -1, just as 14 does below.
    for (int n = 0; n <= 13; ++n)
        EXPECT_EQ(idb_capabilities(ctx.dbid, n), expected[n]) << "number " << n;
    EXPECT_EQ(idb_capabilities(ctx.dbid, 14), -1);
    EXPECT_EQ(trace_count("idb_capabilities: unknown capability 14"), 1);
    // No context has this id, so the lookup fails although capability 5 exists.
    EXPECT_EQ(idb_capabilities(ctx.dbid + 1, 5), -1);
    s->dead = true; // a database on a dead connection is not found
    EXPECT_EQ(idb_capabilities(ctx.dbid, 5), -1);
    // The connection is marked alive again before TearDown releases it.
    s->dead = false;
    c->contexts = ctx.next;
}

// The environment is read by the first initialisation only: run in a fresh child process.
void env_child() {
    setenv("ZV_DBCHARSET", "iso-8859-1", 1);
    // The trailing letters are ignored: the level is read as 9000.
    setenv("ZV_DBCOMPAT", "9000xyz", 1);
    setenv("ZV_DBSERVER", "dbhost:4711", 1);
    setenv("ZV_DBLOGFLAGS", "", 1); // set but empty: no fallback, no log file
    setenv("ZV_DBAPI_LOGFLAGS", "P2", 1);
    // Each failed check has its own exit code, so the death test's output tells which one it was.
    if (idb__init() != 0)
        std::exit(10);
    if (idb__settings().default_charset != 1 || idb__settings().local_charset != 1)
        std::exit(11);
    if (idb__settings().api_compat != 9000)
        std::exit(12);
    if (!idb__env_values().dbserver || *idb__env_values().dbserver != "dbhost:4711")
        std::exit(13);
    // The P2 flags in ZV_DBAPI_LOGFLAGS must stay without effect, because ZV_DBLOGFLAGS is set,
    // even though it is empty.
    if (gdebug_enabled('P', 2))
        std::exit(14);
    // From here a second initialisation is tested: it must succeed, ignore the changed variables
    // and keep the API level 3000 set through idb_ctl instead of going back to 9000.
    setenv("ZV_DBCHARSET", "HPROMAN8", 1);
    setenv("ZV_DBSERVER", "other", 1);
    if (idb_ctl(IDBCTL_SET_API_COMPAT, 3000) != 0 || idb__init() != 0)
        std::exit(15);
    if (idb__settings().default_charset != 1 || idb__settings().api_compat != 3000)
        std::exit(16);
    if (*idb__env_values().dbserver != "dbhost:4711")
        std::exit(17);
    std::exit(0);
}

TEST(ControlEnvDeathTest, EnvironmentIsReadOnce) {
    // This style starts the test program anew for the child. A plain fork would inherit a library
    // that earlier tests may already have initialised.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(env_child(), ::testing::ExitedWithCode(0), "");
}

// With log flags the log file becomes the trace output (banner, version line); without flags the
// file is never opened. Exit code 0 when both hold.
void env_logfile_child(bool with_flags) {
    // mkdtemp writes the final name over the X characters, so this has to be a writable array.
    char dir[] = "/tmp/vrex-envlog-XXXXXX";
    if (mkdtemp(dir) == nullptr)
        std::exit(20);
    std::string path = std::string(dir) + "/client.log";
    setenv("ZV_DBLOGFILE", path.c_str(), 1);
    setenv("ZV_DBLOGFLAGS", with_flags ? "P2" : "", 1);
    // Set in both runs, so the run without flags also shows that an empty ZV_DBLOGFLAGS does not
    // fall back to this variable.
    setenv("ZV_DBAPI_LOGFLAGS", "P2", 1);
    int rc = idb__init() == 0 ? 0 : 21;
    // Has to come before the file is read, so that buffered trace lines have reached it.
    gdebug_set_output(stderr); // closes the log file, if it was opened
    std::string text = vrex_test::read_file(path);
    if (rc == 0 && with_flags && text.find("P2: ZELVDB  B.08.40.00") == std::string::npos)
        rc = 22;
    if (rc == 0 && !with_flags && access(path.c_str(), F_OK) == 0)
        rc = 23;
    // Failures are kept in rc instead of exiting at once, so that the file and the directory are
    // removed first; rmdir needs the directory empty.
    unlink(path.c_str());
    rmdir(dir);
    std::exit(rc);
}

TEST(ControlEnvDeathTest, LogFileOnlyWithFlags) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(env_logfile_child(true), ::testing::ExitedWithCode(0), "");
    EXPECT_EXIT(env_logfile_child(false), ::testing::ExitedWithCode(0), "");
}

void env_ignore_child() {
    setenv("ZV_DBCHARSET", "IGNORE", 1);
    // Values inherited from the shell that runs the tests would otherwise alter the API level,
    // which is expected to be 0.
    unsetenv("ZV_DBCOMPAT");
    unsetenv("ZV_DBAPI_COMPAT");
    if (idb__init() != 0)
        std::exit(10);
    if (idb__settings().server_charset != -1 || idb__settings().default_charset != -1)
        std::exit(11);
    if (idb__settings().api_compat != 0)
        std::exit(12);
    std::exit(0);
}

TEST(ControlEnvDeathTest, CharsetIgnoreLeavesServerCharsetUnset) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(env_ignore_child(), ::testing::ExitedWithCode(0), "");
}

} // namespace
