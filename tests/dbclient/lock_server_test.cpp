// idb_lock and idb_unlock against a live zvdbsrv, with a second client process holding and
// waiting for locks on the same database: conditional conflicts by set and descriptor, a waiting
// lock answered when the other side unlocks, a deadlock between the two connections (-35), and
// locks released when the other process's connection drops; descriptor values compared as
// numbers whichever byte order the server announces.
#include <sys/wait.h>
#include <unistd.h>

#include "dbclient/lock/lock.h"
#include "record_test_util.h"
#include "support/param_name.h"

namespace {

// One step of the child process: what it locks (or unlocks) and how.
struct ChildStep {
    bool lock;
    const void* arg; // set name, descriptor list, or null for the database modes
    int mode;
};

class LockServerTest : public RecordTest {
  protected:
    // Forks a client process that opens SHOP and, each time the parent writes a byte, runs the
    // next step and writes back its result. It exits when the parent closes its end.
    void fork_child(std::vector<ChildStep> steps) {
        int down[2], up[2];
        ASSERT_EQ(pipe(down), 0);
        ASSERT_EQ(pipe(up), 0);
        child_ = fork();
        ASSERT_GE(child_, 0);
        if (child_ == 0) {
            close(down[1]);
            close(up[0]);
            int32_t st[10] = {};
            const int db = idb_open((srv_.address() + "/SHOP").c_str(), "", 1, st);
            char go = 0;
            for (const ChildStep& s : steps) {
                if (read(down[0], &go, 1) != 1)
                    break;
                int32_t r =
                    db <= 0 ? -1000
                            : (s.lock ? idb_lock(db, s.arg, s.mode, st) : idb_unlock(db, s.arg, s.mode, st));
                if (write(up[1], &r, sizeof r) != sizeof r)
                    break;
            }
            while (read(down[0], &go, 1) == 1) {
            }
            _exit(0); // the connection drops with whatever the child still holds
        }
        close(down[0]);
        close(up[1]);
        to_child_ = down[1];
        from_child_ = up[0];
    }
    // Starts the child's next step without waiting for its answer.
    void start_step() { ASSERT_EQ(write(to_child_, "s", 1), 1); }
    int32_t answer() {
        int32_t r = -2000;
        EXPECT_EQ(read(from_child_, &r, sizeof r), static_cast<ssize_t>(sizeof r));
        return r;
    }
    int32_t step() {
        start_step();
        return answer();
    }
    // Waits until the server has received a frame whose hex text ends with tail.
    bool server_received(const std::string& tail) {
        for (int i = 0; i < 4000; ++i) {
            for (const std::string& f : srv_.captured())
                if (f.size() >= tail.size() && f.compare(f.size() - tail.size(), tail.size(), tail) == 0)
                    return true;
            usleep(2000);
        }
        return false;
    }
    void end_child() {
        if (to_child_ >= 0)
            close(to_child_);
        to_child_ = -1;
        int ws = 0;
        if (child_ > 0)
            waitpid(child_, &ws, 0);
        child_ = -1;
    }
    void TearDown() override {
        end_child();
        if (from_child_ >= 0)
            close(from_child_);
        RecordTest::TearDown();
    }

    pid_t child_ = -1;
    int to_child_ = -1, from_child_ = -1;
};

// A descriptor list locking the ORDERS entries whose DAY relates to `day` by the operator
// (caller's byte order).
#pragma pack(push, 1)
struct DayList {
    DayList(const char* relop, int32_t value) : op{relop[0], relop[1]}, day(value) {}
    int32_t total = 44;
    int32_t len = 42;
    char set[16] = {'O', 'R', 'D', 'E', 'R', 'S', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' '};
    char item[16] = {'D', 'A', 'Y', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' '};
    char op[2];
    int32_t day;
    char pad[2] = {0, 0};
    int32_t end = 0;
};
#pragma pack(pop)

TEST_F(LockServerTest, TwoConnectionsConflictWaitDeadlockAndDrop) {
    ASSERT_TRUE(start({"--capabilities", "0x12"}));
    fork_child({{true, "ORDERS", 3}, {true, "CUSTOMERS", 3}, {true, "RATES", 4}});
    const int db = open();
    ASSERT_GT(db, 0);
    const uint32_t d = static_cast<uint32_t>(db);
    ASSERT_EQ(step(), 0); // the child holds ORDERS

    DayList days("<=", 20);
    const struct {
        const void* arg;
        int mode;
        int32_t cond;
    } conflicts[] = {
        {nullptr, 2, 20}, {"ORDERS", 4, 22}, {&days, 6, 22}, {"CUSTOMERS", 4, 0}, {&days, 16, 22}};
    for (const auto& k : conflicts)
        EXPECT_EQ(idb_lock(d, k.arg, k.mode, status_), k.cond) << k.mode;
    EXPECT_EQ(status_[5], 409);

    // The child waits for CUSTOMERS; locking ORDERS with wait would close the cycle.
    start_step();
    ASSERT_TRUE(server_received(" 03 00 04 00 01 00 03 01 00"));
    EXPECT_EQ(idb_lock(d, "ORDERS", 3, status_), -35);
    EXPECT_EQ(idb_unlock(d, nullptr, 1, status_), 0);
    EXPECT_EQ(answer(), 0); // granted once the parent let go

    EXPECT_EQ(idb_lock(d, "RATES", 4, status_), 0);
    EXPECT_EQ(step(), 22); // the child's conditional lock meets the parent's
    end_child();           // its connection drops with ORDERS and CUSTOMERS held
    EXPECT_EQ(idb_lock(d, "ORDERS", 3, status_), 0);
    EXPECT_EQ(idb_lock(d, nullptr, 2, status_), 0);
    EXPECT_EQ(idb_unlock(d, nullptr, 1, status_), 0);
}

class LockOrderTest : public LockServerTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(LockOrderTest, DescriptorValuesCompareAsNumbers) {
    ASSERT_TRUE(start({"--capabilities", "0x12", "--byte-order", GetParam()}));
    static const DayList held("<=", 256);
    fork_child({{true, &held, 5}});
    const int db = open();
    ASSERT_GT(db, 0);
    ASSERT_EQ(step(), 0);
    const struct {
        DayList asked;
        int32_t cond;
    } cases[] = {
        {{">=", 2}, 25},  {{">=", 256}, 25}, {{"= ", 256}, 25},
        {{">=", 257}, 0}, {{"<=", -5}, 25},  {{"GE", 65536}, 0},
    };
    for (const auto& k : cases) {
        EXPECT_EQ(idb_lock(static_cast<uint32_t>(db), &k.asked, 6, status_), k.cond)
            << k.asked.op[0] << static_cast<int32_t>(k.asked.day);
        EXPECT_EQ(idb_unlock(static_cast<uint32_t>(db), nullptr, 1, status_), 0);
    }
}

INSTANTIATE_TEST_SUITE_P(ByteOrders, LockOrderTest, ::testing::Values("1234", "4321"),
                         vrex_test::ParamName());

} // namespace
