// Transactions and locks of the writing statements against the stand-in server: the lock requests
// of each lock mode and their release when the level returns to 0, autocommit on and off, BEGIN
// WORK ... ROLLBACK WORK, one transaction over two databases, the panics of a failed commit or
// rollback and of a library level out of step, and locks held by another connection.
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <map>

#include "dbclient/idb.h"
#include "engine/image/image_db.h"
#include "engine/stmt/write_live.h"
#include "engine/util/qstatus.h"
#include "engine/vrex.h"

namespace image_test {
namespace {

constexpr int kMasters = 1; // set numbers of the WR fixture
constexpr int kRows = 2;

TEST_F(WriteLive, LockRequestsOfEachLockModeAndTheirReleaseAtLevelZero) {
    const struct {
        int lock_mode;
        size_t locks; // lock requests for two tables in one transaction
        std::map<int, int> held;
    } cases[] = {
        {0, 0, {}},
        {1, 1, {{0, 1}}},
        {3, 2, {{kRows, 1}, {kMasters, 1}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.lock_mode);
        ASSERT_TRUE(StartWr({}, c.lock_mode));
        EXPECT_EQ(Change("BEGIN WORK"), -1);
        EXPECT_EQ(Change("DELETE FROM rows WHERE v = 1"), 1);
        EXPECT_EQ(Change("UPDATE masters SET tname = 'Gone' WHERE tkey = 'C'"), 1);
        EXPECT_EQ(Change("DELETE FROM rows WHERE v = 2"), 1); // its set is locked already
        EXPECT_EQ(Requests(3, 4).size(), c.locks);
        EXPECT_EQ(Db(0)->lock_map(), c.held);
        EXPECT_EQ(Requests(3, 5).size(), 0u); // nothing released inside the transaction
        EXPECT_EQ(Change("COMMIT WORK"), -1);
        EXPECT_EQ(Requests(3, 5).size(), c.lock_mode == 0 ? 0u : 1u);
        EXPECT_TRUE(Db(0)->lock_map().empty());
        // A statement of its own locks and releases at once.
        Mark();
        EXPECT_EQ(Change("DELETE FROM rows WHERE v = 3"), 1);
        EXPECT_EQ(Requests(3, 4).size(), c.lock_mode == 0 ? 0u : 1u);
        EXPECT_EQ(Requests(3, 5).size(), c.lock_mode == 0 ? 0u : 1u);

        EXPECT_EQ(Rows("SELECT v FROM rows"), RowList{});
        vrex_close_db();
        server_.stop();
    }
}

TEST_F(WriteLive, AutocommitOffLeavesAnOuterLevelOpen) {
    ASSERT_TRUE(StartWr());
    vrex_tx_autocommit(0);
    EXPECT_EQ(Change("DELETE FROM rows WHERE v = 1"), 1);
    EXPECT_EQ(vrex_tx_active(), 1);
    EXPECT_EQ(Requests(3, 15).size(), 2u); // the outer level and the statement's own
    Mark();
    EXPECT_EQ(Change("DELETE FROM rows WHERE v = 2"), 1);
    EXPECT_EQ(Requests(3, 15).size(), 1u); // the statement's own only
    EXPECT_EQ(vrex_tx_active(), 1);
    EXPECT_EQ(Rows("SELECT v FROM rows"), RowList{"3"});
    EXPECT_EQ(vrex_tx_rollback(), 0);
    EXPECT_EQ(vrex_tx_active(), 0);
    EXPECT_EQ(Rows("SELECT v FROM rows"), (RowList{"1", "2", "3"}));

    EXPECT_EQ(Change("UPDATE rows SET v = 30 WHERE v = 3"), 1);
    EXPECT_EQ(vrex_tx_commit(), 0);
    vrex_tx_autocommit(1);
    EXPECT_EQ(Change("DELETE FROM rows WHERE v = 1"), 1);
    EXPECT_EQ(vrex_tx_active(), 0);
    EXPECT_EQ(Rows("SELECT v FROM rows"), (RowList{"2", "30"}));
}

TEST_F(WriteLive, BeginWorkRollbackWorkUndoesEveryStatement) {
    ASSERT_TRUE(StartWr({}, 3));
    EXPECT_EQ(Change("BEGIN WORK"), -1);
    EXPECT_EQ(Change("INSERT INTO rows (tkey, v) VALUES ('C', 4)"), 1);
    EXPECT_EQ(Change("UPDATE rows SET tname = 'x'"), 4);
    EXPECT_EQ(Change("DELETE FROM rows WHERE v < 3"), 2);
    EXPECT_EQ(Rows("SELECT v, tname FROM rows"), (RowList{"3|x", "4|x"}));
    EXPECT_EQ(Change("ROLLBACK WORK"), -1);
    EXPECT_EQ(vrex_tx_active(), 0);
    EXPECT_TRUE(Db(0)->lock_map().empty());
    EXPECT_EQ(Rows("SELECT v, tname FROM rows"), (RowList{"1|one", "2|two", "3|three"}));
}

TEST_F(WriteLive, TwoDatabasesInOneTransaction) {
    vrex_test::ZvdbsrvProcess demo;
    ASSERT_TRUE(demo.start(ZVDBSRV_PATH, {"--root", VREX_SOURCE_DIR "/demo", "--capabilities", "0x4012"}));
    ASSERT_TRUE(StartWr({}, 3));
    ASSERT_EQ(vrex_open_db("IMAGE6", (demo.address() + "/ORDERS").c_str(), 1, 3, nullptr, nullptr, nullptr),
              0)
        << q_info;
    const char* city = "SELECT city FROM customers WHERE cust_no = 'C1003'";
    EXPECT_EQ(Rows(city), RowList{"Lyon"});

    EXPECT_EQ(Change("BEGIN WORK"), -1);
    EXPECT_EQ(Change("DELETE FROM rows WHERE v = 1"), 1);
    EXPECT_EQ(Change("UPDATE customers SET city = 'Nice' WHERE cust_no = 'C1003'"), 1);
    EXPECT_FALSE(Db(0)->lock_map().empty());
    EXPECT_FALSE(Db(1)->lock_map().empty());
    EXPECT_EQ(Change("ROLLBACK WORK"), -1);
    // Both databases back, both databases' locks released by the one rollback.
    EXPECT_EQ(Rows("SELECT v FROM rows"), (RowList{"1", "2", "3"}));
    EXPECT_EQ(Rows(city), RowList{"Lyon"});
    EXPECT_TRUE(Db(0)->lock_map().empty());
    EXPECT_TRUE(Db(1)->lock_map().empty());

    EXPECT_EQ(Change("BEGIN WORK"), -1);
    EXPECT_EQ(Change("DELETE FROM rows WHERE v = 1"), 1);
    EXPECT_EQ(Change("UPDATE customers SET city = 'Nice' WHERE cust_no = 'C1003'"), 1);
    EXPECT_EQ(Change("COMMIT WORK"), -1);
    EXPECT_EQ(Rows("SELECT v FROM rows"), (RowList{"2", "3"}));
    EXPECT_EQ(Rows(city), RowList{"Nice"});
}

// The engine in a death test's child: opens WR itself (the parent holds no connection) and runs
// the statement.
void open_and_run(const std::string& path, const char* statement, bool library_level_first) {
    vrex_open_db("IMAGE6", path.c_str(), 1, 0, nullptr, nullptr, nullptr);
    vrex_tx_autocommit(1);
    if (library_level_first) {
        int32_t status[10] = {};
        idb_begin("", 1, status);
    }
    run_change(statement);
}

TEST_F(WriteLive, AFailedCommitOrRollbackOrALevelOutOfStepStopsTheProcess) {
    const struct {
        std::vector<std::string> faults;
        bool library_level_first;
        const char* panic;
    } cases[] = {
        {{"--fault", "3/17=cond:-1"}, false, "TxCommit\\(\\) failed"},
        {{"--fault", "3/10=cond:-23", "--fault", "3/16=cond:-1"}, false, "TxRollback\\(\\) failed"},
        {{}, true, "status\\[2\\] == tx_lvl"},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(StartServer(c.faults));
        EXPECT_DEATH(open_and_run(Path("WR"), "DELETE FROM rows WHERE v = 1", c.library_level_first),
                     c.panic);
        server_.stop();
    }
}

// Lock requests (3/4) in the capture file.
size_t lock_requests(const std::string& capture) {
    std::ifstream in(capture);
    size_t n = 0;
    for (std::string line; std::getline(in, line);)
        if (line.size() > 29 && line.compare(18, 11, "03 00 04 00") == 0)
            ++n;
    return n;
}

// Blocks until the server has received n lock requests: woken by every change of the capture
// file, never by a clock (the poll's guard only ends a test that would hang).
bool wait_for_lock_requests(const std::string& capture, size_t n) {
    int fd = inotify_init1(IN_CLOEXEC);
    if (fd < 0 || inotify_add_watch(fd, capture.c_str(), IN_MODIFY) < 0)
        return false;
    bool seen = false;
    while (!(seen = lock_requests(capture) >= n)) {
        pollfd p{fd, POLLIN, 0};
        char events[4096];
        if (poll(&p, 1, 30000) != 1 || read(fd, events, sizeof events) <= 0)
            break;
    }
    close(fd);
    return seen;
}

// A client of its own in a child process, forked before the engine connects: it opens WR and,
// each time the parent writes a byte, runs its next step and writes back the result.
class LockingClient {
  public:
    struct Step {
        enum Kind { Lock, Unlock, UnlockAfter } kind;
        const char* set = nullptr; // Lock: the set, locked in mode 3 (waiting)
        size_t requests = 0;       // UnlockAfter: unlock once the server has this many lock requests
    };
    LockingClient(const std::string& path, const std::string& capture, std::vector<Step> steps) {
        int down[2], up[2];
        if (pipe(down) != 0 || pipe(up) != 0)
            return;
        pid_ = fork();
        if (pid_ == 0) {
            close(down[1]);
            close(up[0]);
            int32_t st[10] = {};
            idb_init(nullptr, nullptr, nullptr, nullptr);
            int db = idb_open(path.c_str(), "", 1, st);
            auto id = static_cast<uint32_t>(db);
            char go = 0;
            for (const Step& s : steps) {
                if (read(down[0], &go, 1) != 1)
                    break;
                int32_t r = -1000;
                if (db > 0 && s.kind == Step::Lock)
                    r = idb_lock(id, s.set, 3, st);
                else if (db > 0 && (s.kind == Step::Unlock || wait_for_lock_requests(capture, s.requests)))
                    r = idb_unlock(id, nullptr, 1, st);
                if (write(up[1], &r, sizeof r) != sizeof r)
                    break;
            }
            while (read(down[0], &go, 1) == 1) {
            }
            _exit(0); // the connection drops with whatever the child still holds
        }
        close(down[0]);
        close(up[1]);
        to_ = down[1];
        from_ = up[0];
    }
    LockingClient(const LockingClient&) = delete;
    LockingClient& operator=(const LockingClient&) = delete;
    ~LockingClient() {
        if (to_ >= 0)
            close(to_);
        if (from_ >= 0)
            close(from_);
        int ws = 0;
        if (pid_ > 0)
            waitpid(pid_, &ws, 0);
    }
    // Starts the next step without waiting for its answer.
    void Start() { EXPECT_EQ(write(to_, "s", 1), 1); }
    int32_t Answer() {
        int32_t r = -2000;
        EXPECT_EQ(read(from_, &r, sizeof r), static_cast<ssize_t>(sizeof r));
        return r;
    }
    int32_t Run() {
        Start();
        return Answer();
    }

  private:
    pid_t pid_ = -1;
    int to_ = -1, from_ = -1;
};

TEST_F(WriteLive, AStatementWaitsForALockHeldByAnotherConnection) {
    ASSERT_TRUE(StartServer());
    std::string capture = server_.dir().file("capture");
    using Step = LockingClient::Step;
    // The other client holds ROWS and lets go only once the engine's request has arrived.
    LockingClient other(Path("WR"), capture, {{Step::Lock, "ROWS"}, {Step::UnlockAfter, nullptr, 2}});
    ASSERT_EQ(other.Run(), 0);
    ASSERT_TRUE(OpenWr(3));
    other.Start();
    EXPECT_EQ(Change("DELETE FROM rows WHERE v = 1"), 1);
    EXPECT_EQ(other.Answer(), 0);
    // The engine asked before the other client unlocked, and got the set after.
    std::vector<std::string> frames = server_.captured();
    size_t second_lock = 0, unlock = 0, locks = 0;
    for (size_t i = 0; i < frames.size(); ++i) {
        if (frames[i].compare(18, 11, "03 00 04 00") == 0 && ++locks == 2)
            second_lock = i;
        if (frames[i].compare(18, 11, "03 00 05 00") == 0 && unlock == 0)
            unlock = i;
    }
    EXPECT_LT(second_lock, unlock);
    EXPECT_EQ(Rows("SELECT v FROM rows"), (RowList{"2", "3"}));
}

TEST_F(WriteLive, ADeadlockFailsTheStatementAndKeepsTheRowsAsTheyWere) {
    ASSERT_TRUE(StartServer());
    std::string capture = server_.dir().file("capture");
    using Step = LockingClient::Step;
    LockingClient other(Path("WR"), capture, {{Step::Lock, "ROWS"}, {Step::Lock, "MASTERS"}});
    ASSERT_EQ(other.Run(), 0); // the other client holds ROWS
    ASSERT_TRUE(OpenWr(3));
    EXPECT_EQ(Change("BEGIN WORK"), -1);
    EXPECT_EQ(Change("DELETE FROM masters WHERE tkey = 'C'"), 1); // the engine holds MASTERS
    other.Start();                                                // ... which the other client waits for
    ASSERT_TRUE(wait_for_lock_requests(capture, 3));
    // Waiting for ROWS would close the cycle: the server refuses, the statement fails.
    std::string info;
    EXPECT_EQ(Refused("UPDATE rows SET v = 0", &info), Q_FAILED);
    EXPECT_FALSE(info.empty());
    EXPECT_EQ(vrex_tx_active(), 1);
    EXPECT_EQ(Rows("SELECT v FROM rows"), (RowList{"1", "2", "3"}));
    EXPECT_EQ(Change("ROLLBACK WORK"), -1); // releases MASTERS: the other client gets it
    EXPECT_EQ(other.Answer(), 0);
    EXPECT_EQ(Rows("SELECT tkey FROM masters"), (RowList{"C", "A", "B"}));
}

} // namespace
} // namespace image_test
