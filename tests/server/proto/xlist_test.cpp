// The intrusive list: operations, cursor rules, ownership and the list-id counter.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "server/proto/xlist.h"

namespace {

// An item that records its destruction.
class Item : public XListElement {
  public:
    explicit Item(int* deaths = nullptr) : deaths_(deaths) {}
    ~Item() override {
        if (deaths_)
            ++*deaths_;
    }

  private:
    // Not owned and may be null, in which case nothing is counted; the counter must outlive the
    // item.
    int* deaths_;
};

class Items : public TypedXList<Item> {};

// Walking moves the list's cursor and leaves it at none, so a check of the cursor has to come
// before this call.
std::vector<uint32_t> ids_of(Items& list) {
    std::vector<uint32_t> ids;
    for (Item* i = list.First(); i; i = list.Next())
        ids.push_back(i->ListId());
    return ids;
}

struct Three {
    // Declared before the list, so it is destroyed after it: the items still increment a live
    // counter when the list deletes them.
    int deaths = 0;
    Items list;
    uint32_t id[3];
    Three() {
        for (auto& i : id) {
            auto item = std::make_unique<Item>(&deaths);
            // Read before the move below empties the pointer. Tests compare with these recorded
            // ids because the id counter is shared with items made elsewhere.
            i = item->ListId();
            list.Append(std::move(item));
        }
    }
};

TEST(XList, AppendKeepsOrderAndMakesTheNewItemTheCursor) {
    Three t;
    EXPECT_EQ(t.list.ListSize(), 3u);
    EXPECT_EQ(ids_of(t.list), (std::vector<uint32_t>{t.id[0], t.id[1], t.id[2]}));
    // After Append the cursor is the new item, so Next is the end.
    auto item = std::make_unique<Item>();
    // Append takes the ownership, so this plain pointer is only for comparing and holds while the
    // list keeps the item.
    Item* raw = item.get();
    t.list.Append(std::move(item));
    EXPECT_EQ(raw->Owner(), &t.list);
    EXPECT_EQ(t.list.Next(), nullptr);
    EXPECT_EQ(t.list.Last(), raw);
}

TEST(XList, NextAfterTheEndStaysAtNone) {
    Three t;
    EXPECT_EQ(t.list.Last()->ListId(), t.id[2]);
    // Last made the final item the cursor, so this steps off the end; the second call must not
    // start again at the first item.
    EXPECT_EQ(t.list.Next(), nullptr);
    EXPECT_EQ(t.list.Next(), nullptr);
    Items empty;
    EXPECT_EQ(empty.First(), nullptr);
    EXPECT_EQ(empty.Last(), nullptr);
    EXPECT_EQ(empty.Next(), nullptr);
}

TEST(XList, FindMakesTheItemTheCursorAndAnAbsentIdKeepsIt) {
    Three t;
    ASSERT_EQ(t.list.Find(t.id[1])->ListId(), t.id[1]);
    EXPECT_EQ(t.list.Next()->ListId(), t.id[2]);
    t.list.First();
    // 0 is never handed out as an id, so it can stand for an absent one.
    EXPECT_EQ(t.list.Find(0), nullptr);
    EXPECT_EQ(t.list.Find(t.id[2] + 1000), nullptr);
    EXPECT_EQ(t.list.Next()->ListId(), t.id[1]); // the cursor is still the first item
}

TEST(XList, RemoveDeletesTheItemAndClearsTheCursor) {
    struct Case {
        int which;
        std::vector<int> left;
    };
    for (const Case& c : {Case{0, {1, 2}}, Case{1, {0, 2}}, Case{2, {0, 1}}}) {
        Three t;
        // Find also makes the item the cursor, so the removal hits the cursor's own item, at the
        // front, middle and end in turn.
        t.list.Remove(t.list.Find(t.id[c.which]));
        EXPECT_EQ(t.deaths, 1);
        // Checked before ids_of, which would set the cursor itself.
        EXPECT_EQ(t.list.Next(), nullptr) << "no cursor after Remove";
        std::vector<uint32_t> want;
        for (int i : c.left)
            want.push_back(t.id[i]);
        EXPECT_EQ(ids_of(t.list), want) << "removed " << c.which;
        EXPECT_EQ(t.list.ListSize(), 2u);
        EXPECT_EQ(t.list.Last()->ListId(), want.back());
    }
}

TEST(XList, RemoveLastDeletesTheLastItem) {
    Three t;
    t.list.First();
    t.list.RemoveLast();
    EXPECT_EQ(t.deaths, 1);
    EXPECT_EQ(t.list.Next()->ListId(), t.id[1]); // a cursor elsewhere survives
    t.list.RemoveLast();                         // the cursor pointed at it
    EXPECT_EQ(t.list.Next(), nullptr);
    t.list.RemoveLast();
    EXPECT_EQ(t.list.ListSize(), 0u);
    EXPECT_EQ(t.list.First(), nullptr);
    EXPECT_EQ(t.deaths, 3);
}

TEST(XList, ClearDeletesAndDetachForgets) {
    Three cleared;
    cleared.list.Clear();
    EXPECT_EQ(cleared.deaths, 3);
    EXPECT_EQ(cleared.list.ListSize(), 0u);
    EXPECT_EQ(cleared.list.First(), nullptr);

    int deaths = 0;
    // Between Append and Detach both the keeper and the list hold the same pointers, so nothing
    // may delete through either in that time.
    std::vector<std::unique_ptr<Item>> keeper;
    {
        Items list;
        for (int i = 0; i < 2; ++i) {
            keeper.push_back(std::make_unique<Item>(&deaths));
        }
        // The list is handed the items and forgets them again: the keeper owns them afterwards.
        for (auto& k : keeper)
            list.Append(std::unique_ptr<Item>(k.get()));
        // Without this the list's destructor at the end of the block would delete the items, and
        // the keeper would delete them again.
        list.Detach();
        EXPECT_EQ(list.ListSize(), 0u);
        EXPECT_EQ(list.First(), nullptr);
        EXPECT_EQ(keeper[0]->Owner(), &list); // the owner field is left as it was
    }
    // The list is gone and has deleted nothing; the items die only when the keeper is cleared.
    EXPECT_EQ(deaths, 0);
    keeper.clear();
    EXPECT_EQ(deaths, 2);
}

TEST(XList, DestructorDeletesEveryItem) {
    int deaths = 0;
    {
        Items list;
        for (int i = 0; i < 4; ++i)
            list.Append(std::make_unique<Item>(&deaths));
    }
    EXPECT_EQ(deaths, 4);
}

TEST(XListIds, IdsCountUpAndWrapToOneNeverZero) {
    // The counter is shared by the whole process, so it is set first; 0 makes the next id 1.
    XListSetIdCounter(0);
    EXPECT_EQ(Item().ListId(), 1u);
    EXPECT_EQ(Item().ListId(), 2u);
    // The next id is 0xFFFFFFFF; the increment after it gives 0, which is skipped in favour of 1.
    XListSetIdCounter(0xFFFFFFFEu);
    EXPECT_EQ(Item().ListId(), 0xFFFFFFFFu);
    EXPECT_EQ(Item().ListId(), 1u);
    EXPECT_EQ(Item().ListId(), 2u);
}

} // namespace
