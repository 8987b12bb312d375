// vrexodbcd started as a real process: exit codes, the usage text and option messages, the client
// role's argument checks, install and remove into a test unit folder, and a service run that reads
// its saved command line back.
#ifdef VREXODBCD_PATH

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/pidfd.h"
#include "platform/registry.h"
#include "platform/spawn.h"
#include "server/process/service_host.h"
#include "server/process/vrexodbcd_run.h"
#include "support/env_guard.h"
#include "support/temp_dir.h"

namespace {

using vrex_test::run_vrexodbcd;
using vrex_test::RunResult;

// What each option is on Linux, as the README says it (no Windows service, "-d" takes flags, "-f" is
// the debugging aid, not the foreground).
const char* const kUsage =
    "usage: vrexodbcd [options]\n"
    "options:\n"
    " -help           = show usage (this list); --help says more\n"
    " -version        = the version\n"
    " -install[:name] = install the systemd service, default name: VREXODBC\n"
    " -remove[:name]  = remove the systemd service, default name: VREXODBC\n"
    " -c name         = configuration file\n"
    " -d flags        = trace flags (LogFlags), e.g. D1 or *1\n"
    " -l name         = log (LogFile): a file, console or syslog\n"
    " -f              = debugging aid: connections served inside the listener, one at a time\n"
    " -s name         = ODBC service (Service)\n"
    " -h name         = http status page service (HttpService)\n"
    " -H name         = https status page service (HttpsService)\n\n";

bool has(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// A product tree with a valid configuration, the settings files and a unit folder, all private
// to the test.
class CommandRuns : public ::testing::Test {
  protected:
    void SetUp() override {
        etc_ = dir_.path() + "/etc";
        ASSERT_EQ(mkdir(etc_.c_str(), 0700), 0);
        ASSERT_EQ(mkdir(dir_.file("units").c_str(), 0700), 0);
        std::string registry = "[SOFTWARE\\Brannholt\\VREX\\4.2\\Directories]\netc = " + etc_ +
                               "\nlib = " + dir_.path() + "/lib\n";
        env_.set("VREX_REGISTRY_USER", dir_.write("registry", registry).c_str());
        env_.set("VREX_REGISTRY_MACHINE", dir_.file("machine").c_str());
        env_.set("VREX_SYSTEMD_DIR", dir_.file("units").c_str());
        env_.set("VREXODBCD_SERVICE", nullptr);
        env_.set("NOTIFY_SOCKET", nullptr);
        for (const char* name : {"etc/odbc.dsn", "etc/odbc.user"})
            ASSERT_EQ(chmod(dir_.write(name, "").c_str(), 0600), 0);
        config_ = dir_.write("etc/odbc.cfg", "[Config]\nService = 0/4\n");
        ASSERT_EQ(chmod(config_.c_str(), 0600), 0);
    }

    std::vector<std::string> saved_args(const char* service) {
        std::vector<std::string> args = {"p"};
        LoadCommandLine(service, &args);
        return args;
    }

    vrex_test::TempDir dir_{"runs"};
    vrex_test::EnvGuard env_;
    std::string etc_;
    std::string config_;
};

TEST_F(CommandRuns, VersionAndUsage) {
    RunResult r = run_vrexodbcd({"-version"});
    EXPECT_EQ(r.code, 0);
    // The platform the program runs on, not the one it was first written for.
    EXPECT_EQ(r.err.rfind("Vrex ODBCD   A.04.20 / Linux ", 0), 0u) << r.err;
    EXPECT_TRUE(has(r.err, "   ODBC Server (")) << r.err;
    EXPECT_FALSE(has(r.err, "WIN")) << r.err;
    EXPECT_FALSE(has(r.err, "usage"));

    // Usage errors: the banner, the usage text, exit code 2.
    struct Case {
        std::vector<std::string> args;
        const char* message;
    };
    const Case cases[] = {
        {{"-help"}, ""},
        {{"-install:"}, ""},
        {{"/remove:"}, ""},
        {{"-install", "-remove"}, ""},
        {{"-remove:x", "extra"}, ""},
        {{"-install", "-pph:3"}, ""},
        {{"-c", config_, "-x"}, "vrexodbcd: invalid option -- x\n"},
        {{"-c", config_, "-s"}, "vrexodbcd: option requires an argument -- s\n"},
        {{"-c", config_, "-f", "-h"}, "vrexodbcd: option requires an argument -- h\n"},
        {{"-c", config_, "left", "over"}, "Unexpected command-line arguments."},
    };
    for (const Case& c : cases) {
        r = run_vrexodbcd(c.args);
        EXPECT_EQ(r.code, 2) << c.args[0] << " " << r.err;
        EXPECT_EQ(r.err.rfind("\nVrex ODBCD A.04.20   ", 0), 0u) << r.err;
        EXPECT_TRUE(has(r.err, kUsage)) << r.err;
        EXPECT_TRUE(has(r.err, c.message)) << r.err;
        EXPECT_EQ(r.out, "");
    }
}

TEST_F(CommandRuns, DoubleDashHelpNeedsNoSettingsStore) {
    env_.set("VREX_REGISTRY_USER", dir_.file("no-user-settings").c_str());
    env_.set("VREX_REGISTRY_MACHINE", dir_.file("no-machine-settings").c_str());
    // Without a settings store a run stops at the product directories...
    RunResult r = run_vrexodbcd({"-f"});
    EXPECT_EQ(r.code, 2);
    EXPECT_TRUE(has(r.err, "Unable to obtain VREX\\Directories\\BaseDirectory")) << r.err;
    // ...but "--help" is the help on standard output and success; "-help" keeps its usage error.
    r = run_vrexodbcd({"--help"});
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.out.rfind("usage: vrexodbcd [options]\n", 0), 0u) << r.out;
    EXPECT_EQ(r.err, "");
    // The help says what a plain run does and what -f is for, which "run in foreground" did not.
    for (const char* line :
         {"Without options the server runs in the foreground",
          "serves each client in a process of its own, many at once",
          " -f              = a debugging aid: each connection is served inside the listener "
          "itself, one\n                   at a time (a second client waits until the first "
          "has ended)\n",
          " -d flags        = trace flags", " -l name         = log",
          " -c name         = ", " -s name         = ", " -h name         = ", " -H name         = ",
          " -install[:name] = ", " -remove[:name]  = ", " -version        = "})
        EXPECT_TRUE(has(r.out, line)) << line << "\n" << r.out;
    r = run_vrexodbcd({"-help"});
    EXPECT_EQ(r.code, 2);
    EXPECT_TRUE(has(r.err, kUsage)) << r.err;
}

TEST_F(CommandRuns, OutputToAReaderThatLeftIsNoSignal) {
    // Standard error is a pipe nobody reads any more: the version line fails to go out, and the
    // program still ends with its own exit code.
    int p[2];
    ASSERT_EQ(pipe2(p, O_CLOEXEC), 0);
    close(p[0]);
    SpawnRequest req;
    req.args = {"vrexodbcd", "-version"};
    req.std_fds[2] = p[1];
    pid_t pid = -1;
    ASSERT_EQ(platform_spawn(VREXODBCD_PATH, req, &pid), 0);
    close(p[1]);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status)) << "signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST_F(CommandRuns, StartFailuresEndWithOne) {
    RunResult r = run_vrexodbcd({"-c", dir_.file("none.cfg")});
    EXPECT_EQ(r.code, 1);
    EXPECT_TRUE(has(r.err, "Invalid configuration - terminating")) << r.err;

    // A log file that cannot be opened: the early scan says so on standard error; the run goes on
    // without it (and here stops at the missing configuration).
    std::string bad_log = dir_.file("no/such/dir/log");
    r = run_vrexodbcd({"-l", bad_log, "-c", dir_.file("none.cfg")});
    EXPECT_EQ(r.code, 1);
    EXPECT_TRUE(has(r.err, "vrexodbcd: Unable to open log file " + bad_log + "\n errno 2: ")) << r.err;

    // A log file that opens gets the configuration's complaint, and is private.
    std::string log = dir_.file("server.log");
    r = run_vrexodbcd({"-l", log, "-c", dir_.file("none.cfg")});
    EXPECT_EQ(r.code, 1);
    EXPECT_TRUE(has(vrex_test::read_file(log), "Invalid configuration - terminating"));
    struct stat st = {};
    ASSERT_EQ(stat(log.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    // "default" and "syslog" name the event log, not files.
    r = run_vrexodbcd({"-l", "default", "-c", dir_.file("none.cfg")});
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(access("default", F_OK), -1);
}

TEST_F(CommandRuns, StartWithoutOptionsSaysWhyItStops) {
    // The settings store names an etc folder that is not there: a console start without options
    // says so on standard error (the early log is set up whatever the number of arguments).
    std::string missing = dir_.file("no-etc");
    std::string registry = "[SOFTWARE\\Brannholt\\VREX\\4.2\\Directories]\netc = " + missing + "\n";
    env_.set("VREX_REGISTRY_USER", dir_.write("registry-missing", registry).c_str());
    RunResult r = run_vrexodbcd({});
    EXPECT_EQ(r.code, 1);
    EXPECT_TRUE(has(r.err, "Failed to open configuration file '" + missing + "/odbc.cfg': ")) << r.err;
    EXPECT_TRUE(has(r.err, "Invalid configuration - terminating")) << r.err;

    // A log file named: the log has the reason, and standard error has it as well.
    std::string log = dir_.file("start.log");
    r = run_vrexodbcd({"-l", log});
    EXPECT_EQ(r.code, 1);
    EXPECT_TRUE(has(vrex_test::read_file(log), "Invalid configuration - terminating"));
    EXPECT_TRUE(has(r.err, "vrexodbcd: Failed to open configuration file '" + missing + "/odbc.cfg': "))
        << r.err;

    // A settings store that is no regular file is never read, and named.
    env_.set("VREX_REGISTRY_USER", "/dev/zero");
    r = run_vrexodbcd({});
    EXPECT_EQ(r.code, 2);
    EXPECT_TRUE(has(r.err, "Settings store '/dev/zero' is not a regular file (not read)")) << r.err;
}

TEST_F(CommandRuns, ClientRoleArgumentChecks) {
    // The parent handle is a process descriptor of this test, kept open for the child as the
    // listener's is.
    int parent = platform_pidfd_open(getpid());
    ASSERT_GE(parent, 3);
    std::string pph = "-pph:" + std::to_string(parent);
    const std::vector<std::vector<std::string>> bad = {
        {"socket:5", "shm:6", "id:0"},
        {"socket:5", "shm:6", "id:ffffffff"},
        {"socket:5", "shm:6", "id:1x"},
        {"socket:5", "shm:6", "id:"},
        {"socket:5", "shm:6"},
        {"socket:5", "shm:6", "id:1", "more"},
        {"sock:5", "shm:6", "id:1"},
        {"socket:5", "id:1", "shm:6"},
        {"-x", "socket:5", "shm:6", "id:1"},
    };
    for (const std::vector<std::string>& tail : bad) {
        std::vector<std::string> args = {pph, "-L"};
        args.insert(args.end(), tail.begin(), tail.end());
        RunResult r = run_vrexodbcd(args, {parent});
        EXPECT_EQ(r.code, 1) << tail.back();
        EXPECT_TRUE(has(r.err, "Unexpected command line arguments - terminating")) << tail.back() << r.err;
    }
    // Numbers that are no socket or segment are taken as none; the arguments themselves pass.
    RunResult r = run_vrexodbcd(
        {pph, "-L", "-c", dir_.file("none.cfg"), "socket:zz", "shm:-1", "id:fffffffe"}, {parent});
    EXPECT_EQ(r.code, 1);
    EXPECT_TRUE(has(r.err, "Invalid configuration - connection refused")) << r.err;
    EXPECT_FALSE(has(r.err, "Unexpected command line"));

    // "pph:" with a bad number, or in the wrong case, is a usage error of the host.
    for (const char* word : {"-pph:0", "-pph:zz", "-PPH:3"}) {
        r = run_vrexodbcd({word, "socket:5", "shm:6", "id:1"});
        EXPECT_EQ(r.code, 2) << word;
        EXPECT_TRUE(has(r.err, kUsage)) << word;
    }
    close(parent);
}

TEST_F(CommandRuns, InstallAndRemove) {
    RunResult r = run_vrexodbcd(
        {"-install", "my", "service", "-c", "/a b/odbc.cfg", "say \"hi\"", "it's", "back\\slash"});
    EXPECT_EQ(r.code, 0) << r.out << r.err;
    EXPECT_EQ(r.out.rfind("my successfully installed at /", 0), 0u) << r.out;
    std::string unit = vrex_test::read_file(dir_.file("units/my.service"));
    EXPECT_TRUE(has(unit, "Description=Vrex Server\n")) << unit;
    EXPECT_TRUE(has(unit, "Environment=\"VREXODBCD_SERVICE=my\"\n")) << unit;
    EXPECT_TRUE(has(unit, "ExecStart=\"/")) << unit;
    // Started once the network is up, restarted on failure, run as the default service user.
    for (const char* line : {"After=network-online.target\n", "Wants=network-online.target\n",
                             "Type=notify\n", "Restart=on-failure\n", "User=vrex\n"})
        EXPECT_TRUE(has(unit, line)) << line << unit;
    EXPECT_EQ(saved_args("my"), (std::vector<std::string>{"p", "service", "-c", "/a b/odbc.cfg", "say \"hi\"",
                                                          "it's", "back\\slash"}));

    r = run_vrexodbcd({"-INSTALL:my", "-save", "-d", "D3"});
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.out.rfind("my successfully updated at /", 0), 0u) << r.out;
    EXPECT_EQ(saved_args("my"), (std::vector<std::string>{"p", "-d", "D3"}));

    // The settings store names another service user; one no unit line can hold fails the install.
    const char* service_key = "SOFTWARE\\Brannholt\\VREX\\4.2\\Service";
    ASSERT_EQ(registry_write(RegistryScope::User, service_key, "User", "dbsvc"), 0);
    r = run_vrexodbcd({"-install:my", "-d", "D3"});
    EXPECT_EQ(r.code, 0);
    EXPECT_TRUE(has(vrex_test::read_file(dir_.file("units/my.service")), "\nUser=dbsvc\n"));
    ASSERT_EQ(registry_write(RegistryScope::User, service_key, "User", "a b"), 0);
    r = run_vrexodbcd({"-install:other"});
    EXPECT_EQ(r.code, 1);
    EXPECT_TRUE(has(r.out, "\n22: ")) << r.out;
    EXPECT_EQ(access(dir_.file("units/other.service").c_str(), F_OK), -1);
    ASSERT_EQ(registry_delete(RegistryScope::User, service_key, "User"), 0);

    r = run_vrexodbcd({"-install:with blank"});
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.out.rfind("with_blank successfully installed at ", 0), 0u) << r.out;
    EXPECT_EQ(access(dir_.file("units/with_blank.service").c_str(), F_OK), 0);

    // Too long to save, or not a name a unit can have: nothing is written.
    r = run_vrexodbcd({"-install:long", std::string(9000, 'a')});
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.out.rfind("unable to install long at /", 0), 0u) << r.out;
    EXPECT_EQ(access(dir_.file("units/long.service").c_str(), F_OK), -1);
    r = run_vrexodbcd({"-install:a/b"});
    EXPECT_EQ(r.code, 1);
    EXPECT_TRUE(has(r.out, "\n22: ")) << r.out;

    // A unit folder that is missing is named, not the program.
    env_.set("VREX_SYSTEMD_DIR", dir_.file("no-units").c_str());
    r = run_vrexodbcd({"-install:my"});
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.out, "unable to install my: the unit folder " + dir_.file("no-units") +
                         " does not exist (VREX_SYSTEMD_DIR names another)\n2: No such file or directory\n");
    env_.set("VREX_SYSTEMD_DIR", dir_.file("units").c_str());

    r = run_vrexodbcd({"-remove:my"});
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.out, "my successfully removed\n");
    EXPECT_EQ(access(dir_.file("units/my.service").c_str(), F_OK), -1);
    EXPECT_EQ(saved_args("my"), std::vector<std::string>{"p"});
    r = run_vrexodbcd({"-remove", "my"});
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.out, "unable to open my\n2: No such file or directory\n");
}

TEST_F(CommandRuns, ServiceRunReadsItsSavedCommandLine) {
    // The saved arguments name a log file and a configuration whose paths hold a blank and a
    // double quote; the configuration's complaint in that log shows both came back whole.
    std::string log = dir_.file("log with blank.txt");
    std::string cfg = dir_.file("no \"such\" dir/odbc.cfg");
    RunResult r = run_vrexodbcd({"-install:svc", "-l", log, "-c", cfg});
    ASSERT_EQ(r.code, 0) << r.out;

    int sock = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(sock, 0);
    struct sockaddr_un addr = {};
    addr.sun_family = AF_UNIX;
    std::string path = dir_.file("notify");
    std::memcpy(addr.sun_path, path.c_str(), path.size());
    ASSERT_EQ(bind(sock, reinterpret_cast<struct sockaddr*>(&addr), sizeof addr), 0);
    env_.set("NOTIFY_SOCKET", path.c_str());
    env_.set("VREXODBCD_SERVICE", "svc");
    r = run_vrexodbcd({});
    EXPECT_EQ(r.code, 1);
    std::string text = vrex_test::read_file(log);
    EXPECT_TRUE(has(text, "Failed to open configuration file '" + cfg + "'")) << text;
    EXPECT_TRUE(has(text, "Invalid configuration - terminating")) << text;
    // Why it stopped is on standard error too (the service manager's journal), not only in the log.
    EXPECT_TRUE(has(r.err, "vrexodbcd: Failed to open configuration file '" + cfg + "'")) << r.err;
    EXPECT_TRUE(has(r.err, "vrexodbcd: Invalid configuration - terminating")) << r.err;

    // The service manager heard the start and the stop with its reason; never "ready", since the
    // server never listened.
    std::string heard;
    char buf[1024];
    for (ssize_t n; (n = recv(sock, buf, sizeof buf, MSG_DONTWAIT)) > 0;)
        heard += std::string(buf, static_cast<size_t>(n)) + "|";
    EXPECT_TRUE(has(heard, "STATUS=starting (1)")) << heard;
    EXPECT_TRUE(has(heard, "STATUS=starting (2)")) << heard;
    EXPECT_FALSE(has(heard, "READY=1")) << heard;
    EXPECT_TRUE(has(heard, "STATUS=stopped: not started: Failed to open configuration file '" + cfg + "'"))
        << heard;

    // Start parameters replace the saved command line; "--" alone deletes it and runs without any
    // (so the default configuration, removed here: a start failure).
    r = run_vrexodbcd({"-l", log, "-c", dir_.file("other.cfg")});
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(saved_args("svc"), (std::vector<std::string>{"p", "-l", log, "-c", dir_.file("other.cfg")}));
    ASSERT_EQ(unlink(config_.c_str()), 0);
    r = run_vrexodbcd({"--"});
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(saved_args("svc"), std::vector<std::string>{"p"});
    close(sock);
}

} // namespace

#endif
