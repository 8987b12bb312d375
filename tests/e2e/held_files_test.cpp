// vrexodbcd as a real process whose files another process holds: a server that can take no lease
// on its files (run as an unprivileged user over root's) still never serves one half-written; a
// write lease another process holds on a file for a while keeps the files checked before in force
// and names the file, and the file is read again once it is released; a start that finds its main
// file held open for writing says so once, naming the holder, warns once, and stops at once when
// asked to; a SIGHUP while a file is held open says so and counts once it is closed.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "e2e/odbc_server.h"
#include "e2e/running_edit_helpers.h"
#include "e2e/session_helpers.h"
#include "support/env_guard.h"

namespace {

using vrex_test::eventually;
using vrex_test::fred_login;
using vrex_test::has;
using vrex_test::HeldWriter;
using vrex_test::let_in;
using vrex_test::lines_with;
using vrex_test::OdbcServer;

// The packaged layout: the server runs as nobody over root's files (0640, nobody's group) and can
// take no lease on them. A writer that stops before the line that shuts a peer out and pauses for
// as long as the test holds it (no settle time at all) is never served; closed, the edit counts at
// once. How the edits of each file are taken is logged once.
TEST(HeldFiles, AFileNoLeaseCanBeHadOnIsNeverServedHalfWritten) {
    vrex_test::EnvGuard env;
    env.set("VREXODBCD_SETTLE_MS", "0");
    OdbcServer server;
    if (const std::string why = server.run_unprivileged(); !why.empty())
        GTEST_SKIP() << "the server cannot run as another user: " << why;
    const std::string cfg = server.file("etc/odbc.cfg");
    ASSERT_TRUE(server.start("[Access]\nAllow = ALL\nDeny = 127.0.0.9\n")) << server.error_output();
    ASSERT_FALSE(let_in(server, "127.0.0.9"));
    ASSERT_TRUE(let_in(server, "127.0.0.8"));
    const std::string told = "No lease can be had on '" + cfg +
                             "' (it belongs to user 0, not to the server's "
                             "user 65534): its edits are taken once their writer has closed it";
    EXPECT_EQ(lines_with(server.log() + server.error_output(), told).size(), 1u)
        << server.error_output() << server.log();

    const std::string text =
        server.base_config() + "[Access]\nAllow = ALL\nDeny = 127.0.0.9\nDeny = 127.0.0.8\n";
    const size_t cut = text.find("Deny = 127.0.0.9");
    HeldWriter writer(cfg, O_TRUNC);
    ASSERT_TRUE(writer.open());
    ASSERT_TRUE(writer.Write(text.substr(0, cut)));
    // The stall: neither the peer denied before nor any other connection sees the part.
    for (int round = 0; round < 3; ++round) {
        EXPECT_FALSE(let_in(server, "127.0.0.9")) << round << "\n" << server.log();
        EXPECT_TRUE(let_in(server, "127.0.0.8")) << round << "\n" << server.log();
    }
    EXPECT_EQ(lines_with(server.log(), "The configuration file '" + cfg + "' is being written").size(), 1u)
        << server.log();
    ASSERT_TRUE(writer.Write(text.substr(cut)));
    EXPECT_TRUE(let_in(server, "127.0.0.8")) << server.log();
    writer.Close();
    EXPECT_FALSE(let_in(server, "127.0.0.8")) << server.log();
    EXPECT_FALSE(let_in(server, "127.0.0.9"));
    EXPECT_EQ(lines_with(server.log() + server.error_output(), told).size(), 1u) << server.log();
}

// A write lease the test process holds on a file, as a file server or sync tool running as root
// may: nobody else can open the file meanwhile. The leaseholder hears of each open through the
// signal the lease is set to send, and may write the file through its own descriptor.
class LeaseHolder {
  public:
    explicit LeaseHolder(const std::string& path, int signal = SIGURG)
        : fd_(::open(path.c_str(), O_RDWR | O_CLOEXEC)) {
        held_ = fd_ >= 0 && fcntl(fd_, F_SETSIG, signal) == 0 && fcntl(fd_, F_SETLEASE, F_WRLCK) == 0;
    }
    ~LeaseHolder() { Release(); }
    LeaseHolder(const LeaseHolder&) = delete;
    LeaseHolder& operator=(const LeaseHolder&) = delete;
    bool held() const { return held_; }
    // An empty line added at its end: the file is edited, what it says the same.
    bool Touch() {
        struct stat st;
        return fstat(fd_, &st) == 0 && pwrite(fd_, "\n", 1, st.st_size) == 1;
    }
    // The lease let go and the file closed.
    void Release() {
        if (held_)
            fcntl(fd_, F_SETLEASE, F_UNLCK);
        held_ = false;
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = -1;
    }

  private:
    int fd_;
    bool held_ = false;
};

// While the lease is held, logins are served on the files checked before (a passwords file is not
// left out unsaid), and the log names the file and the error; released, the file is read again
// and the edit counts.
TEST(HeldFiles, AFileUnderAnotherProcesssWriteLeaseKeepsTheFilesBefore) {
    for (const char* name : {"etc/odbc.dsn", "etc/odbc.cfg", "etc/odbc.pswd"}) {
        SCOPED_TRACE(name);
        OdbcServer server;
        ASSERT_TRUE(server.start());
        ASSERT_EQ(fred_login(server), 0);
        const std::string path = server.file(name);
        LeaseHolder lease(path);
        ASSERT_TRUE(lease.held());
        // An edit the listener reads at the next connection.
        ASSERT_TRUE(lease.Touch());
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(fred_login(server), 0) << i << "\n" << server.log();
        EXPECT_EQ(
            lines_with(server.log(), "The configuration file '" + path +
                                         "' could not be read (Resource temporarily unavailable, errno=11)")
                .size(),
            1u)
            << server.log();
        EXPECT_TRUE(lines_with(server.log(), "Connection refused").empty()) << server.log();
        lease.Release();
        EXPECT_EQ(fred_login(server), 0) << server.log();
        EXPECT_TRUE(has(server.log(), "The configuration files were edited (" + path + ")")) << server.log();
        EXPECT_EQ(fred_login(server), 0) << server.log();
    }
}

// At start, a lease held on the data-source file: the start waits for it, says why, and comes up
// once the lease is let go (the leaseholder lets go when it hears the server's open).
TEST(HeldFiles, AStartWaitsForALeaseOnItsFiles) {
    const int signal = SIGRTMIN + 1;
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, signal);
    ASSERT_EQ(pthread_sigmask(SIG_BLOCK, &set, nullptr), 0);
    OdbcServer server;
    std::unique_ptr<LeaseHolder> lease;
    server.before_start([&] { lease = std::make_unique<LeaseHolder>(server.file("etc/odbc.dsn"), signal); });
    std::thread holder([&] {
        timespec bound{30, 0};
        siginfo_t info;
        sigtimedwait(&set, &info, &bound);
        if (lease)
            lease->Release();
    });
    const bool started = server.start();
    holder.join();
    ASSERT_TRUE(lease != nullptr && !lease->held());
    ASSERT_TRUE(started) << server.error_output();
    pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
    EXPECT_EQ(fred_login(server), 0);
    EXPECT_TRUE(has(server.error_output(), "The configuration file '" + server.file("etc/odbc.dsn") +
                                               "' could not be read (Resource temporarily unavailable, "
                                               "errno=11): the start waits up to 10 s for it"))
        << server.error_output();
}

// A process that holds the main file open for writing and never writes: the start says once which
// file and which process, warns once, and starts once the holder lets go; a stop during the wait
// ends it at once.
TEST(HeldFiles, AStartFindingItsMainFileHeldOpenWarnsOnceAndStopsAtOnce) {
    const std::string waiting = "the start waits up to 10 s for it";
    for (const bool stop : {false, true}) {
        SCOPED_TRACE(stop ? "stopped" : "let go");
        OdbcServer server;
        const std::string cfg = server.file("etc/odbc.cfg");
        std::unique_ptr<HeldWriter> holder;
        server.before_start([&] {
            // Readable by all: the start notes it, once.
            chmod(cfg.c_str(), 0644);
            holder = std::make_unique<HeldWriter>(cfg, 0);
        });
        std::thread answer([&] {
            eventually([&] { return has(server.error_output(), waiting); });
            if (stop)
                kill(server.process().pid(), SIGTERM);
            else
                holder.reset();
        });
        const bool started = server.start();
        answer.join();
        const std::string said = server.error_output();
        EXPECT_EQ(lines_with(said, "The configuration file '" + cfg +
                                       "' is being written (held open for writing by process " +
                                       std::to_string(getpid()) + " (")
                      .size(),
                  1u)
            << said;
        EXPECT_EQ(lines_with(said, waiting).size(), 1u) << said;
        if (stop) {
            EXPECT_FALSE(started);
            EXPECT_TRUE(vrex_test::wait_process_end(server.process().pid(), 20000));
            EXPECT_TRUE(lines_with(said + server.log(), "did not end within").empty()) << said;
            EXPECT_TRUE(lines_with(said, "Invalid configuration").empty()) << said;
            continue;
        }
        ASSERT_TRUE(started) << said;
        EXPECT_EQ(fred_login(server), 0);
        EXPECT_EQ(lines_with(said + server.log(), "NOTE: '" + cfg + "' is readable by all users").size(), 1u)
            << said << server.log();
    }
}

// A running server whose main file a process holds open for writing without writing: a SIGHUP
// says which file holds it up, and is applied once the holder lets go.
TEST(HeldFiles, ASighupWhileAFileIsHeldOpenCountsOnceItIsClosed) {
    OdbcServer server;
    ASSERT_TRUE(server.start());
    const std::string cfg = server.file("etc/odbc.cfg");
    const std::string read = "SIGHUP: the configuration files were read afresh";
    HeldWriter holder(cfg, 0);
    ASSERT_TRUE(holder.open());
    ASSERT_EQ(kill(server.process().pid(), SIGHUP), 0);
    EXPECT_TRUE(eventually([&] {
        return has(server.log(),
                   "SIGHUP: the configuration file '" + cfg + "' is being written (held open for writing");
    })) << server.log();
    EXPECT_EQ(fred_login(server), 0);
    EXPECT_TRUE(lines_with(server.log(), read).empty()) << server.log();
    holder.Close();
    EXPECT_TRUE(eventually([&] { return has(server.log(), read); })) << server.log();
    EXPECT_EQ(fred_login(server), 0);
}

} // namespace
