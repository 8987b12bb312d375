// The IMAGE binding's transaction levels and locks called directly, as DbList calls them: one
// client-library level per transaction id however many databases take part, locks kept per
// database until the level returns to 0.
#include <gtest/gtest.h>

#include "engine/image/image_db.h"
#include "engine/image/image_live.h"
#include "engine/util/qstatus.h"

namespace image_test {
namespace {

// Requests of class 3 with this code among the frames the server received.
size_t requests(const std::vector<std::string>& frames, const char* class_code) {
    size_t n = 0;
    for (const std::string& f : frames)
        if (f.size() > 29 && f.compare(18, 11, class_code) == 0)
            ++n;
    return n;
}

TEST_F(ImageLive, OneLevelPerTransactionIdAcrossDatabases) {
    image_reset_tx_state();
    ASSERT_TRUE(Start("0x4012", {}, VREX_SOURCE_DIR "/tests/fixtures/write"));
    auto a = OpenDirect("WR");
    auto b = OpenDirect("WR");
    a->lock_mode = 3;
    b->lock_mode = 1;
    size_t before = server_.captured().size();

    ASSERT_EQ(a->TxBegin(7), 0);
    ASSERT_EQ(b->TxBegin(7), 0); // the same DbList call: the level is begun already
    EXPECT_EQ(image_tx_level(), 1);
    TableHdl rows{0, TableIdx(*a, "ROWS")}, masters{0, TableIdx(*a, "MASTERS")};
    EXPECT_EQ(a->Lock(rows), 0);
    EXPECT_EQ(a->Lock(rows), 0); // held already: no second request
    EXPECT_EQ(a->Lock(masters), 0);
    EXPECT_EQ(b->Lock(rows), 0);
    EXPECT_EQ(a->lock_map(), (std::map<int, int>{{1, 1}, {2, 1}}));
    EXPECT_EQ(b->lock_map(), (std::map<int, int>{{0, 1}}));

    ASSERT_EQ(a->TxCommit(8), 0);
    EXPECT_EQ(image_tx_level(), 0);
    EXPECT_TRUE(a->lock_map().empty());
    EXPECT_FALSE(b->lock_map().empty()); // released by its own call with the same id
    ASSERT_EQ(b->TxCommit(8), 0);
    EXPECT_TRUE(b->lock_map().empty());

    std::vector<std::string> frames = server_.captured();
    frames.erase(frames.begin(), frames.begin() + static_cast<long>(before));
    EXPECT_EQ(requests(frames, "03 00 0f 00"), 1u); // begin
    EXPECT_EQ(requests(frames, "03 00 11 00"), 1u); // commit
    EXPECT_EQ(requests(frames, "03 00 04 00"), 3u); // two set locks of a, the database lock of b
    EXPECT_EQ(requests(frames, "03 00 05 00"), 2u); // one unlock per database
    image_reset_tx_state();
}

} // namespace
} // namespace image_test
