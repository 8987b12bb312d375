// Updates and deletes of a detail set also drop the read-ahead block of the automatic master at
// the end of the detail's chain path, whose entries come and go with the detail's records.
#include <gtest/gtest.h>

#include "cache_test_util.h"

namespace {

#pragma pack(push, 1)
struct TagRec {
    char tag[4];
};
struct ItemRec {
    char tag[4];
    int16_t n;
};
#pragma pack(pop)

class CacheMasterTest : public CacheTest {
  protected:
    void SetUp() override {
        CacheTest::SetUp();
        std::filesystem::create_directory(root_.file("TAGS"));
        root_.write("TAGS/schema", "user * write\nitem TAG X4\nitem N I1\n"
                                   "set TAGS automatic\n  items TAG\n  key TAG\n"
                                   "set ITEMS detail\n  items TAG N\n  path TAG to TAGS\n");
        root_.write("TAGS/ITEMS.data", "T1|1\nT2|2\nT3|3\nT4|4\nT5|5\nT6|6\n");
    }
    // Reads the automatic master serially; its tag, or "" on a condition.
    std::string next_tag(int db) {
        TagRec r;
        if (idb_get(db, "TAGS", 2, status_, "@", &r, nullptr) != 0)
            return "";
        return std::string(r.tag, 2);
    }
};

TEST_F(CacheMasterTest, DetailWritesDropTheAutomaticMastersBlock) {
    struct Write {
        const char* name;
        int (*run)(int db, int32_t* st);
    };
    const Write writes[] = {
        {"update",
         [](int db, int32_t* st) {
             ItemRec r = {{'T', '9', ' ', ' '}, 4}; // moves the detail from T4 to a new entry T9
             return idb_update(db, "ITEMS", 1, st, "@", &r);
         }},
        {"delete", [](int db, int32_t* st) { return idb_delete(db, "ITEMS", 1, st); }},
    };
    for (const Write& w : writes) {
        SCOPED_TRACE(w.name);
        ASSERT_TRUE(start_cached());
        const int db = open(1, "TAGS");
        ASSERT_GT(db, 0);
        for (const char* tag : {"T1", "T2", "T3"})
            ASSERT_EQ(next_tag(db), tag); // block {T3, T4}
        uint32_t recno = 4;
        ItemRec item;
        ASSERT_EQ(idb_get(db, "ITEMS", 4, status_, "@", &item, &recno), 0);
        ASSERT_EQ(w.run(db, status_), 0) << status_[0];
        EXPECT_EQ(next_tag(db), "T5") << "the entry T4 went with its only detail";
        ASSERT_EQ(idb_close(db, nullptr, 1, status_), 0);
        forget(db);
        srv_.stop();
    }
}

} // namespace
