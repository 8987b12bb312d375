// Key reads (mode 7) of masters whose key item is an array: the whole key item goes out, each
// element by itself (aligned, its length, its value), so key (1,2) finds the entry keyed (1,2)
// and not (2,1), in both byte orders of the server, for I2 and X4 elements.
#include <gtest/gtest.h>

#include <filesystem>

#include "record_test_util.h"

namespace {

const char* kKeySchema = R"(user * write
item AK 2I2
item XK 2X4
item N  I2
set IA manual
  items AK N
  key AK
set XA manual
  items XK N
  key XK
)";

#pragma pack(push, 1)
struct IntKeyRec {
    int32_t key[2];
    int32_t n;
};
struct TextKeyRec {
    char key[8];
    int32_t n;
};
#pragma pack(pop)

class ArrayKeyTest : public RecordTest, public ::testing::WithParamInterface<bool> {
  protected:
    void SetUp() override {
        RecordTest::SetUp();
        std::filesystem::create_directory(root_.file("KEYS"));
        root_.write("KEYS/schema", kKeySchema);
        root_.write("KEYS/IA.data", "1,2|10\n2,1|20\n");
        root_.write("KEYS/XA.data", "AB,CD|1\nCD,AB|2\n");
    }
};

} // namespace

TEST_P(ArrayKeyTest, KeyReadSendsEveryElement) {
    ASSERT_TRUE(start({"--byte-order", GetParam() ? "4321" : "1234"}));
    const int db = open(1, "KEYS");
    ASSERT_GT(db, 0) << status_[0];
    const uint32_t dbid = static_cast<uint32_t>(db);
    const struct {
        int32_t key[2];
        int32_t cond, n;
    } int_cases[] = {{{1, 2}, 0, 10}, {{2, 1}, 0, 20}, {{1, 1}, 17, 0}};
    for (const auto& c : int_cases) {
        IntKeyRec r{};
        EXPECT_EQ(idb_get(dbid, "IA;", 7, status_, "@", &r, c.key), c.cond) << c.key[0] << "," << c.key[1];
        if (c.cond == 0) {
            EXPECT_EQ(r.n, c.n) << c.key[0] << "," << c.key[1];
            EXPECT_EQ(r.key[0], c.key[0]);
            EXPECT_EQ(r.key[1], c.key[1]);
        }
    }
    const struct {
        const char* key;
        int32_t cond, n;
    } text_cases[] = {{"AB  CD  ", 0, 1}, {"CD  AB  ", 0, 2}, {"AB  AB  ", 17, 0}};
    for (const auto& c : text_cases) {
        TextKeyRec r{};
        EXPECT_EQ(idb_get(dbid, "XA;", 7, status_, "@", &r, c.key), c.cond) << c.key;
        if (c.cond == 0) {
            EXPECT_EQ(r.n, c.n) << c.key;
        }
    }
    // The last request on the wire: the two X4 elements, each aligned (the second after a whole
    // pad of 4, as its start is already aligned) and led by its length.
    const std::string last = srv_.captured().back();
    const std::string four = GetParam() ? "00 00 00 04" : "04 00 00 00";
    EXPECT_NE(last.find(four + " 41 42 20 20 00 00 00 00 " + four + " 41 42 20 20"), std::string::npos)
        << last;
}

INSTANTIATE_TEST_SUITE_P(ByteOrders, ArrayKeyTest, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Big" : "Little"; });
