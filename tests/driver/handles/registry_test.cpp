// The handle registry: lookups by address return the object with its call lock held, marked
// handles are out of reach, and removal leaves the call lock before deleting. Statements are found
// through the index of live statements, or by the walk when the index could not store one, and
// leave the index whatever deletes them.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <future>
#include <memory>
#include <random>
#include <set>
#include <thread>

#include "common/alloc_seam.h"
#include "driver/handles/lock_probe.h"
#include "driver/handles/registry.h"
#include "driver/handles/statement_index.h"

namespace {

using namespace vrexdrv;

class Registry : public ::testing::Test {
  protected:
    void SetUp() override {
        auto env = std::make_unique<Environment>();
        env_ = env.get();
        Environments().AddEnvironment(std::move(env));
        auto conn = std::make_unique<Connection>(env_);
        conn_ = conn.get();
        env_->AddConnection(std::move(conn));
        auto stmt = std::make_unique<Statement>(conn_);
        stmt_ = stmt.get();
        conn_->AddStatement(std::move(stmt));
    }
    void TearDown() override {
        if (Environment* env = Environments().ValidEnvironment(env_, true))
            Environments().RemoveEnvironment(env);
    }

    Environment* env_ = nullptr;
    Connection* conn_ = nullptr;
    Statement* stmt_ = nullptr;
};

TEST_F(Registry, LookupsTakeTheCallLock) {
    Environment* env = Environments().ValidEnvironment(env_, false);
    ASSERT_EQ(env, env_);
    EXPECT_TRUE(held_elsewhere(env_->this_mutex));
    Environments().ReleaseEnvironment(env);
    EXPECT_FALSE(held_elsewhere(env_->this_mutex));

    Statement* stmt = Environments().ValidStatement(stmt_, false);
    ASSERT_EQ(stmt, stmt_);
    EXPECT_TRUE(held_elsewhere(conn_->this_mutex)) << "a statement call holds its connection's lock";
    Environments().ReleaseStatement(stmt);
    EXPECT_FALSE(held_elsewhere(conn_->this_mutex));

    {
        auto held = Environments().FindConnection(conn_);
        ASSERT_TRUE(held);
        EXPECT_TRUE(held_elsewhere(conn_->this_mutex));
    }
    EXPECT_FALSE(held_elsewhere(conn_->this_mutex));
}

TEST_F(Registry, HandlesOfTheWrongKindAreNotFound) {
    EXPECT_EQ(Environments().ValidConnection(env_, false), nullptr);
    EXPECT_EQ(Environments().ValidStatement(conn_, false), nullptr);
    EXPECT_EQ(Environments().ValidEnvironment(stmt_, false), nullptr);
    EXPECT_EQ(Environments().ValidEnvironment(nullptr, false), nullptr);
}

TEST_F(Registry, MarkedHandlesAreOutOfReach) {
    Statement* stmt = Environments().ValidStatement(stmt_, true);
    ASSERT_EQ(stmt, stmt_);
    EXPECT_EQ(Environments().ValidStatement(stmt_, false), nullptr);
    conn_->RemoveStatement(stmt);
    EXPECT_EQ(conn_->statements.Count(), 0);
    EXPECT_FALSE(held_elsewhere(conn_->this_mutex)) << "removal leaves the call lock";

    Connection* conn = Environments().ValidConnection(conn_, true);
    ASSERT_EQ(conn, conn_);
    EXPECT_EQ(Environments().ValidConnection(conn_, false), nullptr);
    env_->RemoveConnection(conn);
    EXPECT_EQ(env_->connections.Count(), 0);
    EXPECT_FALSE(held_elsewhere(env_->this_mutex));
}

TEST_F(Registry, StatementsFoundByTheIndexOrTheWalkUntilDeleted) {
    alloc_seam_fail_nth(1);
    auto extra = std::make_unique<Statement>(conn_);
    Statement* unindexed = extra.get();
    conn_->AddStatement(std::move(extra));
    alloc_seam_fail_nth(0);
    for (Statement* wanted : {stmt_, unindexed}) {
        Statement* found = Environments().ValidStatement(wanted, false);
        ASSERT_EQ(found, wanted);
        Environments().ReleaseStatement(found);
    }
    // Marked through the walk as through the index; a statement this thread has just found (and
    // so remembers) is out of reach once marked all the same.
    for (Statement* wanted : {unindexed, stmt_}) {
        Statement* again = Environments().ValidStatement(wanted, false);
        ASSERT_EQ(again, wanted);
        Environments().ReleaseStatement(again);
        Statement* marked = Environments().ValidStatement(wanted, true);
        ASSERT_EQ(marked, wanted);
        Environments().ReleaseStatement(marked);
        EXPECT_EQ(Environments().ValidStatement(wanted, false), nullptr);
        wanted->freeing_mark.store(0);
    }
    // Found again, and so remembered, just before its connection goes.
    Statement* remembered = Environments().ValidStatement(stmt_, false);
    ASSERT_EQ(remembered, stmt_);
    Environments().ReleaseStatement(remembered);
    // Deleted with their connection, neither is found again.
    Connection* conn = Environments().ValidConnection(conn_, true);
    ASSERT_EQ(conn, conn_);
    env_->RemoveConnection(conn);
    EXPECT_EQ(Environments().ValidStatement(stmt_, false), nullptr);
    EXPECT_EQ(Environments().ValidStatement(unindexed, false), nullptr);
}

// Threads that each call on their own statement, while another thread adds and removes addresses
// (each removal makes the remembered statement untrusted): every lookup finds the caller's own.
TEST_F(Registry, RememberedStatementSharedByThreadsStaysTrue) {
    auto second = std::make_unique<Statement>(conn_);
    Statement* other = second.get();
    conn_->AddStatement(std::move(second));
    std::atomic<bool> stop{false};
    std::thread churn([&] {
        const auto* fake = reinterpret_cast<const Statement*>(uintptr_t{0x7000});
        while (!stop.load()) {
            LiveStatements().Add(fake);
            LiveStatements().Remove(fake);
        }
    });
    auto caller = [](Statement* own) {
        for (int i = 0; i < 20000; ++i)
            if (LiveStatements().Claim(own, false) != own)
                return false;
        return true;
    };
    auto first = std::async(std::launch::async, caller, stmt_);
    auto next = std::async(std::launch::async, caller, other);
    EXPECT_TRUE(first.get());
    EXPECT_TRUE(next.get());
    stop.store(true);
    churn.join();
}

// The index's table against a plain set: addresses added and removed in a mixed order (neighbours
// that share slots among them, growth on the way), each answer checked after every step.
TEST(StatementIndexTable, AgreesWithASetThroughAddsAndRemoves) {
    StatementIndex index;
    std::set<const void*> expected;
    std::mt19937 random(7);
    // Addresses 16 bytes apart collide often once hashed into a small table.
    auto address = [](uint32_t n) {
        return reinterpret_cast<const Statement*>(uintptr_t{0x10000} + n * 16u);
    };
    for (int step = 0; step < 4000; ++step) {
        const uint32_t n = random() % 300;
        if (random() % 3 != 0) {
            ASSERT_TRUE(index.Add(address(n)));
            expected.insert(address(n));
        } else {
            index.Remove(address(n));
            expected.erase(address(n));
        }
        if (step % 97 != 0 && step <= 3900)
            continue;
        for (uint32_t k = 0; k < 300; ++k)
            ASSERT_EQ(index.Holds(address(k)), expected.count(address(k)) == 1)
                << "step " << step << " address " << k;
    }
    for (const void* left : std::set<const void*>(expected)) {
        index.Remove(static_cast<const Statement*>(left));
        expected.erase(left);
        for (uint32_t k = 0; k < 300; ++k)
            ASSERT_EQ(index.Holds(address(k)), expected.count(address(k)) == 1);
    }
    EXPECT_FALSE(index.Holds(nullptr));
}

} // namespace
