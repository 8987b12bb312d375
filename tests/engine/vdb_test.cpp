// VDb's base behaviour and names, and the full-text key list.
#include <gtest/gtest.h>

#include <cstring>
#include <utility>

#include "engine/mgmt/vdb.h"
#include "engine/support/mem_db.h"
#include "engine/util/qstatus.h"

namespace engine_test {
namespace {

// A MemDb keeps the base's write, lock, alias-free and access-factory behaviour where it does
// not override it; the table alias and item alias are its own.
class VDbBase : public ::testing::Test {
  protected:
    // db_ is built from the address of catalog_, so catalog_ has to stay declared first: members
    // are constructed in declaration order and destroyed in reverse.
    MemDb::Catalog catalog_{
        {"P", MemSchema{"OWN", {MemTable{"T", false, {}, {int_field("A")}, {}, {}, -1, {}}}}}};
    MemDb db_{&catalog_, nullptr};
    void SetUp() override { ASSERT_EQ(db_.Open("P", nullptr, nullptr, 1), 0); }
};

// The five calls run while the array is being filled, before the loop checks anything. Each return
// code is therefore kept apart, whereas q_status is overwritten by whichever call fails last.
TEST_F(VDbBase, WritesAndLocksAreRefusedAsReadOnly) {
    const TableHdl t{0, 0};
    struct Case {
        const char* what;
        int rc;
    };
    const Case cases[] = {
        {"DeleteRecord", db_.DeleteRecord(t, 1)},
        {"InsertRecord", db_.InsertRecord(t, 0, nullptr)},
        {"UpdateRecord", db_.UpdateRecord(t, 1, 0, nullptr)},
        {"Lock", db_.Lock(t)},
        {"Unlock", db_.Unlock()},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.rc, Q_READONLY) << c.what;
    // Braced initializers are evaluated left to right, so this is the status left by Unlock.
    EXPECT_EQ(q_status, Q_READONLY);
}

// A database kind without aliases at all.
class NoAliasDb : public MemDb {
  public:
    using MemDb::MemDb;
    // The qualified call skips MemDb's own alias handling and reaches the base answer; an
    // unqualified call would recurse into this override.
    int SetItemAlias(const FieldHdl& hdl, const char* alias) override {
        return VDb::SetItemAlias(hdl, alias);
    }
    int SetTableAlias(const TableHdl& hdl, const char* alias) override {
        return VDb::SetTableAlias(hdl, alias);
    }
};

TEST_F(VDbBase, BaseAnswersOfOptionalOperations) {
    NoAliasDb db(&catalog_, nullptr);
    // Cleared first, so the Q_SORRY found below must come from SetItemAlias and not from an
    // earlier call.
    q_status = 0;
    EXPECT_EQ(db.SetItemAlias(FieldHdl{0, 0, 0, -1}, "X"), Q_SORRY);
    EXPECT_EQ(q_status, Q_SORRY);
    EXPECT_EQ(db.SetTableAlias(TableHdl{0, 0}, "X"), Q_SORRY);
    int a = 0, b = 0;
    EXPECT_EQ(db.GetFtsField(FieldHdl{0, 0, 0, -1}, &a, &b), -1);
    EXPECT_EQ(db.FindFtsField(0, "A"), -1);
    EXPECT_EQ(db.InitAccess(nullptr, nullptr), 0);
    EXPECT_EQ(db.TxBegin(1), 0);
    EXPECT_EQ(db.TxCommit(2), 0);
    EXPECT_EQ(db.TxRollback(3), 0);
}

// GetName gives the alias when one is set and otherwise falls back to the schema's owner, here
// OWN. An empty string and a null pointer both remove the alias, after which Alias returns null.
TEST_F(VDbBase, SetNameUpperCasesAndEmptyClears) {
    EXPECT_STREQ(db_.GetName(), "OWN");
    db_.SetName("db1");
    EXPECT_STREQ(db_.Alias(), "DB1");
    EXPECT_STREQ(db_.GetName(), "DB1");
    db_.SetName("");
    EXPECT_EQ(db_.Alias(), nullptr);
    EXPECT_STREQ(db_.GetName(), "OWN");
    db_.SetName("x");
    db_.SetName(nullptr);
    EXPECT_EQ(db_.Alias(), nullptr);
}

using VDbBaseDeathTest = VDbBase;

TEST_F(VDbBaseDeathTest, UnannouncedAccessFactoriesPanic) {
    // In this style the child process starts the test program afresh and runs the test up to the
    // death statement, so SetUp opens the database again there.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const TableHdl t{0, 0};
    const IdxHdl occ{0};
    EXPECT_DEATH(db_.AddInAccess(t, occ, nullptr, 0), "panic: VDb::AddInAccess");
    EXPECT_DEATH(db_.AddLikeAccess(t, occ, nullptr, 0), "panic: VDb::AddLikeAccess");
    EXPECT_DEATH(db_.AddBetweenAccess(t, occ, nullptr, 0), "panic: VDb::AddBetweenAccess");
    EXPECT_DEATH(db_.AddRelAccess(t, occ, 3, nullptr, 0), "panic: VDb::AddRelAccess");
}

// The room is the length rounded up to a multiple of four: 5 gives 8, 1 gives 4 and 4 stays 4.
// Length 0 gives room 0 and no buffer at all, which is why the memcmp is skipped for it.
TEST(FtsKeyList, SetValuePadsToFourBytes) {
    struct Case {
        int length, room;
    };
    for (Case c : {Case{5, 8}, Case{0, 0}, Case{4, 4}, Case{1, 4}}) {
        FtsKeyList list;
        ASSERT_EQ(list.SetValue("abcdefgh", c.length, 7), 0);
        ASSERT_EQ(list.count(), 1);
        EXPECT_EQ(list.at(0).field_no, 7);
        EXPECT_EQ(list.at(0).length, c.length);
        EXPECT_EQ(list.at(0).room, c.room);
        EXPECT_EQ(list.at(0).bytes != nullptr, c.room > 0);
        if (c.length > 0) {
            EXPECT_EQ(std::memcmp(list.at(0).bytes.get(), "abcdefgh", static_cast<size_t>(c.length)), 0);
        }
        for (int i = c.length; i < c.room; ++i)
            EXPECT_EQ(list.at(0).bytes[static_cast<size_t>(i)], '\0');
        EXPECT_EQ(list.db_idx, -1);
        EXPECT_EQ(list.table_idx, -1);
    }
}

// A second SetValue leaves one key, not two. Move assignment carries the key and both indexes over
// and puts the source back to its empty state, count 0 and indexes -1, so reading a afterwards is
// intended here.
TEST(FtsKeyList, SetValueReplacesAndMoveTakesOver) {
    FtsKeyList a;
    ASSERT_EQ(a.SetValue("one", 3, 1), 0);
    ASSERT_EQ(a.SetValue("second", 6, 2), 0);
    ASSERT_EQ(a.count(), 1);
    EXPECT_EQ(a.at(0).field_no, 2);
    a.db_idx = 1;
    a.table_idx = 2;
    FtsKeyList b;
    b = std::move(a);
    EXPECT_EQ(b.count(), 1);
    EXPECT_EQ(b.db_idx, 1);
    EXPECT_EQ(b.table_idx, 2);
    EXPECT_EQ(a.count(), 0);
    EXPECT_EQ(a.db_idx, -1);
    EXPECT_EQ(a.table_idx, -1);
    b.Clear();
    EXPECT_EQ(b.count(), 0);
    EXPECT_EQ(b.db_idx, -1);
}

} // namespace
} // namespace engine_test
