// The owning list: links, owner, count and the one cursor after each operation, and deletion
// through the element's destructor.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "driver/base/list.h"

namespace {

using vrexdrv::List;
using vrexdrv::ListElement;
using vrexdrv::TypedList;

// An element that records its deletion.
struct Item : ListElement {
    // A null d is allowed and means the deletion is not recorded.
    Item(int v, std::vector<int>* d) : value(v), deleted(d) {}
    // The list deletes through the base class, so this runs only because the base destructor is
    // virtual.
    ~Item() override {
        if (deleted)
            deleted->push_back(value);
    }
    int value;
    // Not owned; the vector must outlive the item, since the destructor writes to it.
    std::vector<int>* deleted;
};

class Items : public TypedList<Item> {};

class ListTest : public ::testing::Test {
  protected:
    // Append hands ownership to the list. The returned pointer stays usable until the list deletes
    // the element.
    Item* add(int v) {
        auto* item = new Item(v, &deleted_);
        list_.Append(item);
        return item;
    }
    // Values first to last, checking the back links and owners on the way.
    std::vector<int> values() {
        // The walk moves the list's single cursor, so tests that check Cursor() do so before
        // calling this.
        std::vector<int> out;
        ListElement* prev = nullptr;
        for (Item* i = list_.First(); i; i = list_.Next()) {
            EXPECT_EQ(i->Previous(), prev);
            EXPECT_EQ(i->TheList(), &list_);
            out.push_back(i->value);
            prev = i;
        }
        EXPECT_EQ(static_cast<int>(out.size()), list_.Count());
        return out;
    }

    // Declared before list_ so that it is destroyed after it: the list's destructor deletes the
    // remaining items, and they still write here.
    std::vector<int> deleted_;
    Items list_;
};

TEST_F(ListTest, AppendToEmptyMakesFirstAndLastWithoutLinks) {
    Item* a = add(1);
    EXPECT_EQ(list_.Count(), 1);
    // Checked ahead of First() and Last(), because the append itself must have put the cursor on
    // the element.
    EXPECT_EQ(list_.Cursor(), a);
    EXPECT_EQ(a->Previous(), nullptr);
    EXPECT_EQ(a->NextElement(), nullptr);
    EXPECT_EQ(list_.First(), a);
    EXPECT_EQ(list_.Last(), a);
}

TEST_F(ListTest, RemovingTheOnlyElementEmptiesTheList) {
    Item* a = add(1);
    list_.Remove(a);
    EXPECT_EQ(list_.Count(), 0);
    EXPECT_EQ(list_.Cursor(), nullptr);
    EXPECT_EQ(list_.First(), nullptr);
    EXPECT_EQ(list_.Last(), nullptr);
    EXPECT_EQ(deleted_, std::vector<int>{1});
}

// The first append set the cursor on a and the second left it there. Inserting in front of a moves
// a from position 0 to 1, and the cursor stays with the element.
TEST_F(ListTest, InsertBeforeFirstBecomesFirstAndCursorStaysOnPosition) {
    Item* a = add(1);
    add(3);
    auto* b = new Item(0, &deleted_);
    list_.InsertBefore(a, b);
    EXPECT_EQ(list_.Cursor(), a);
    EXPECT_EQ(values(), (std::vector<int>{0, 1, 3}));
    list_.InsertBefore(list_.Last(), new Item(2, &deleted_));
    EXPECT_EQ(values(), (std::vector<int>{0, 1, 2, 3}));
}

TEST_F(ListTest, RemoveFirstMiddleAndLast) {
    const struct {
        // Zero-based position; the item there has the value remove + 1. Removing position 1
        // deletes value 2 and leaves 1 and 3.
        int remove;
        std::vector<int> left;
    } cases[] = {{0, {2, 3}}, {1, {1, 3}}, {2, {1, 2}}};
    for (const auto& c : cases) {
        list_.Clear();
        std::vector<Item*> items = {add(1), add(2), add(3)};
        // Clear() has just recorded the items left from the round before, so the record is emptied
        // to hold nothing but the coming removal.
        deleted_.clear();
        list_.Remove(items[c.remove]);
        EXPECT_EQ(values(), c.left) << c.remove;
        EXPECT_EQ(deleted_, std::vector<int>{c.remove + 1});
        EXPECT_EQ(list_.Last()->NextElement(), nullptr);
    }
}

TEST_F(ListTest, RemovingTheElementUnderTheCursorEndsTheIteration) {
    add(1);
    Item* b = add(2);
    add(3);
    // ItemAt also places the cursor, here on the element about to go.
    ASSERT_EQ(list_.ItemAt(1), b);
    list_.Remove(b);
    EXPECT_EQ(list_.Cursor(), nullptr);
    // The iteration does not resume at element 3: with no cursor there is nothing to step from.
    EXPECT_EQ(list_.Next(), nullptr);
}

TEST_F(ListTest, RemovingAnotherElementLeavesTheCursor) {
    Item* a = add(1);
    Item* b = add(2);
    list_.First();
    list_.Remove(b);
    EXPECT_EQ(list_.Cursor(), a);
}

// Unlink returns ownership to the caller. The cleared owner and links let the element join another
// list, which then deletes it at the end of its scope.
TEST_F(ListTest, UnlinkKeepsTheElementAndClearsItsLinks) {
    add(1);
    Item* b = add(2);
    add(3);
    EXPECT_EQ(list_.Unlink(b), b);
    EXPECT_TRUE(deleted_.empty());
    EXPECT_EQ(b->TheList(), nullptr);
    EXPECT_EQ(b->Previous(), nullptr);
    EXPECT_EQ(b->NextElement(), nullptr);
    EXPECT_EQ(values(), (std::vector<int>{1, 3}));
    Items other;
    other.Append(b);
    EXPECT_EQ(b->TheList(), &other);
}

TEST_F(ListTest, ItemAtCountsFromZero) {
    EXPECT_EQ(list_.ItemAt(0), nullptr);
    EXPECT_EQ(list_.Cursor(), nullptr);
    Item* a = add(1);
    Item* b = add(2);
    list_.First();
    // With two elements, position 2 is the first miss. A miss or a negative position answers null
    // and must not move the cursor.
    EXPECT_EQ(list_.ItemAt(2), nullptr);
    EXPECT_EQ(list_.Cursor(), a) << "a miss leaves the cursor";
    EXPECT_EQ(list_.ItemAt(-1), nullptr);
    EXPECT_EQ(list_.ItemAt(1), b);
    EXPECT_EQ(list_.Cursor(), b);
}

// ItemAt starts from the element it found last; after every change of positions it must still
// answer what a walk from the first element answers, in descending, ascending and repeated order
// (descending first, so the first search after a change starts where a stale one would).
TEST_F(ListTest, ItemAtFollowsEveryChangeOfPositions) {
    auto check_all = [this](const char* after) {
        SCOPED_TRACE(after);
        const std::vector<int> expected = values();
        const int n = static_cast<int>(expected.size());
        for (int pass = 0; pass < 2; ++pass)
            for (int i = 0; i <= n; ++i) {
                // With n = 3 the first pass asks for 3, 2, 1, 0 and the second for 0, 1, 2, 3.
                // Position n is just past the end and must answer null.
                const int at = pass == 0 ? n - i : i;
                Item* item = list_.ItemAt(static_cast<int16_t>(at));
                if (at == n) {
                    EXPECT_EQ(item, nullptr) << at;
                } else {
                    // A failed ASSERT leaves just this lambda; the test goes on with the next
                    // change.
                    ASSERT_NE(item, nullptr) << at;
                    EXPECT_EQ(item->value, expected[static_cast<size_t>(at)]) << at;
                    EXPECT_EQ(list_.ItemAt(static_cast<int16_t>(at)), item) << "again " << at;
                }
            }
    };
    Item* a = add(1);
    Item* b = add(2);
    Item* c = add(3);
    check_all("appends");
    // Makes c the element found last, at position 2. The insert then gives 1, 4, 2, 3 and pushes c
    // to position 3, so a remembered position would be off by one.
    ASSERT_EQ(list_.ItemAt(2), c);
    list_.InsertBefore(b, new Item(4, &deleted_));
    check_all("insert before the middle");
    ASSERT_EQ(list_.ItemAt(3), c);
    // Leaves 1, 4, 3: now c moves down, from position 3 to 2.
    list_.Remove(b);
    check_all("remove before the element found last");
    ASSERT_EQ(list_.ItemAt(2), c);
    // The element found last is deleted here, so a search that still started from it would read
    // freed memory.
    list_.Remove(c);
    check_all("remove the element found last");
    ASSERT_EQ(list_.ItemAt(1), list_.Last());
    // The unlinked element belongs to the test now, and the unique_ptr deletes it. Value 4 moves
    // from position 1 to 0.
    std::unique_ptr<ListElement> kept(list_.Unlink(a));
    check_all("unlink the first");
    add(5);
    check_all("append after a search");
    ASSERT_NE(list_.ItemAt(1), nullptr);
    list_.Clear();
    check_all("clear");
    add(6);
    add(7);
    check_all("appends after clear");
}

TEST_F(ListTest, ClearDeletesFirstToLastAndDetachForgets) {
    add(1);
    add(2);
    add(3);
    list_.Clear();
    EXPECT_EQ(deleted_, (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(list_.Count(), 0);
    EXPECT_EQ(list_.Cursor(), nullptr);

    // This element lives on the stack, so the list must give it up through Detach(); deleting it
    // would be undefined behaviour.
    Item keep(9, nullptr);
    list_.Append(&keep);
    list_.Detach();
    EXPECT_EQ(list_.Count(), 0);
    EXPECT_EQ(list_.First(), nullptr);
}

TEST_F(ListTest, DestructorDeletesWhatIsLeft) {
    std::vector<int> gone;
    {
        Items local;
        local.Append(new Item(1, &gone));
        local.Append(new Item(2, &gone));
    }
    EXPECT_EQ(gone, (std::vector<int>{1, 2}));
}

// EXPECT_DEATH runs the removal in a child process and matches the assertion text on its standard
// error. In the parent nothing is removed, so b still owns the item and deletes it.
TEST(ListDeathTest, RemovingAForeignElementIsAnInvariantBreach) {
#ifdef NDEBUG
    GTEST_SKIP() << "assertions are compiled out";
#else
    Items a;
    Items b;
    auto* item = new Item(1, nullptr);
    b.Append(item);
    EXPECT_DEATH(a.Remove(item), "item->TheList\\(\\) == this");
#endif
}

} // namespace
