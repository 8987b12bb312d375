// Chain and full-text scans against zvdbsrv: chains in chain order over several batches, a
// missing master, a chain broken under a running scan (18), queries with AND, OR, NOT and truncation marks on
// the server's word index, and the index following records that are put, updated and deleted.
#include "dbclient/records/record.h"
#include "dbclient/scan_test_util.h"

namespace {

// A query block as idb_scan_fts reads it.
std::vector<uint8_t> query(int32_t field, const std::string& text) {
    std::vector<uint8_t> q(8 + text.size());
    const int32_t len = static_cast<int32_t>(text.size());
    std::memcpy(q.data(), &field, 4);
    std::memcpy(q.data() + 4, &len, 4);
    std::memcpy(q.data() + 8, text.data(), text.size());
    return q;
}

class FtsScanTest : public ScanTest {
  protected:
    // Runs a full-text search with the texts on the title field and returns every record found.
    std::vector<uint32_t> search(idb_scan_ctx* s, const std::vector<std::string>& texts,
                                 uint32_t size = kArea) {
        std::vector<std::vector<uint8_t>> blocks;
        std::vector<const void*> ptrs;
        for (const std::string& t : texts)
            blocks.push_back(query(kTitleWords, t));
        for (const auto& b : blocks)
            ptrs.push_back(b.data());
        if (idb_scan_fts(s, 0, static_cast<int>(ptrs.size()), ptrs.data(), size, area_.data()) != 0) {
            ADD_FAILURE() << "idb_scan_fts: " << idb__last_status;
            return {};
        }
        std::vector<uint32_t> all = recnos(block(s));
        for (int guard = 0; block(s).next != 0 && guard < 1000; ++guard) {
            if (idb_scan_fts(s, 1, 0, nullptr, size, area_.data()) != 0) {
                ADD_FAILURE() << "idb_scan_fts mode 1: " << idb__last_status;
                break;
            }
            for (uint32_t r : recnos(block(s)))
                all.push_back(r);
        }
        return all;
    }
};

TEST_F(ScanTest, ChainScansFollowTheChainOfOneMaster) {
    ASSERT_TRUE(start());
    const int db = open();
    ASSERT_GT(db, 0);
    idb_scan_ctx* s = context(db, kBooks, 0, 1, {0x01});
    ASSERT_NE(s, nullptr);
    struct Case {
        int32_t master;
        std::vector<uint32_t> expect;
    } cases[] = {{1, {1, 3, 5}}, {2, {2, 4, 6}}, {3, {}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.master);
        // One entry per batch, so the chain is continued with idb_scan_next.
        ASSERT_EQ(idb_scan_chain(s, 0, c.master, kCat, 0, nullptr, 12 + 10, area_.data()), 0)
            << idb__last_status;
        EXPECT_EQ(drain(s, 12 + 10), c.expect);
    }
    // Restricted by a key on the detail item, and the detail item left out.
    ASSERT_EQ(idb_scan_chain(s, 0, 1, kCat, 2, "SF", kArea, area_.data()), 0);
    EXPECT_EQ(recnos(block(s)), (std::vector<uint32_t>{1, 3, 5}));
    ASSERT_EQ(idb_scan_chain(s, 0, 1, kCat, 2, "SX", kArea, area_.data()), 0);
    EXPECT_EQ(block(s).count, 0u);
    ASSERT_EQ(idb_scan_chain(s, 0, 2, 0, 0, nullptr, kArea, area_.data()), 0);
    EXPECT_EQ(recnos(block(s)), (std::vector<uint32_t>{2, 4, 6}));
    // A master record that does not exist: the server's condition 17.
    EXPECT_EQ(idb_scan_chain(s, 0, 42, kCat, 0, nullptr, kArea, area_.data()), -1);
    EXPECT_EQ(idb__last_status, 17);
}

TEST_F(ScanTest, ChainLosingItsNextRecordsIsBroken) {
    ASSERT_TRUE(start());
    const int db = open();
    ASSERT_GT(db, 0);
    idb_scan_ctx* s = context(db, kBooks, 0, 1, {0x01});
    ASSERT_NE(s, nullptr);
    // One entry per batch: record 1 comes, record 3 is next; then 3 and 5 are deleted.
    ASSERT_EQ(idb_scan_chain(s, 0, 1, kCat, 0, nullptr, 12 + 10, area_.data()), 0);
    ASSERT_EQ(recnos(block(s)), std::vector<uint32_t>{1});
    ASSERT_EQ(block(s).next, 3u);
    const int32_t books = kBooks;
    std::string buf(66, '\0');
    for (uint32_t r : {3u, 5u}) {
        ASSERT_EQ(idb_get(static_cast<uint32_t>(db), &books, 4, status_, "@", buf.data(), &r), 0);
        ASSERT_EQ(idb_delete(static_cast<uint32_t>(db), &books, 1, status_), 0) << status_[0];
    }
    EXPECT_EQ(idb_scan_next(s, 12 + 10, area_.data()), -1);
    EXPECT_EQ(idb__last_status, 18);
    // The context stays usable: a new chain scan starts afresh.
    ASSERT_EQ(idb_scan_chain(s, 0, 1, kCat, 0, nullptr, kArea, area_.data()), 0);
    EXPECT_EQ(recnos(block(s)), std::vector<uint32_t>{1});
}

TEST_F(FtsScanTest, QueriesCombineWordsWithAndOrNotAndTruncation) {
    ASSERT_TRUE(start());
    const int db = open();
    ASSERT_GT(db, 0);
    idb_scan_ctx* s = context(db, kBooks, 0, 0, {});
    ASSERT_NE(s, nullptr);
    // Titles: 1 Red planet rising, 2 Kings of old, 3 Planetary red dust, 4 Old red kings,
    // 5 The blue planet, 6 Ancient empires rise.
    struct Case {
        std::vector<std::string> texts;
        std::vector<uint32_t> expect;
    } cases[] = {
        {{"(red)"}, {1, 3, 4}},
        {{"(RED)", "AND NOT (kings)"}, {1, 3}},
        {{"(kings OR empires)"}, {2, 4, 6}},
        {{"(planet@)"}, {1, 3, 5}},
        {{"(@ane@)"}, {1, 3, 5}},
        {{"(ris@)"}, {1, 6}},
        {{"NOT (red)"}, {2, 5, 6}},
        {{"(old)", "OR (blue)"}, {2, 4, 5}},
        {{"(red planet)"}, {1}},
        {{"(nothing)"}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.texts[0] + (c.texts.size() > 1 ? " " + c.texts[1] : ""));
        EXPECT_EQ(search(s, c.texts, 12 + 4), c.expect); // one record per batch
    }
    // A query the server cannot read is its refusal (-21 as the scan status), not a lost connection.
    const std::vector<uint8_t> bad = query(kTitleWords, "(red");
    const void* one[] = {bad.data()};
    EXPECT_EQ(idb_scan_fts(s, 0, 1, one, kArea, area_.data()), -1);
    EXPECT_EQ(idb__last_status, -21);
    EXPECT_EQ(search(s, {"(red)"}), (std::vector<uint32_t>{1, 3, 4}));
}

TEST_F(FtsScanTest, WordIndexFollowsPutUpdateAndDelete) {
    ASSERT_TRUE(start());
    const int db = open();
    ASSERT_GT(db, 0);
    idb_scan_ctx* s = context(db, kBooks, 0, 0, {});
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(search(s, {"(planet)"}), (std::vector<uint32_t>{1, 5}));
    const int32_t books = kBooks;
    // A new record: CODE, NAME, N, TAGS, CAT, TITLE.
    std::string rec = padded("Z007", 6) + padded("New", 10) + std::string(4, '\0') + std::string(12, ' ') +
                      padded("SF", 4) + padded("Another planet", 30);
    ASSERT_EQ(idb_put(static_cast<uint32_t>(db), &books, 1, status_, "@", rec.data()), 0) << status_[0];
    const uint32_t added = static_cast<uint32_t>(status_[3]);
    EXPECT_EQ(search(s, {"(planet)"}), (std::vector<uint32_t>{1, 5, added}));
    // Record 5 loses the word, record 1 goes away.
    std::string buf(66, '\0');
    uint32_t five = 5;
    ASSERT_EQ(idb_get(static_cast<uint32_t>(db), &books, 4, status_, "@", buf.data(), &five), 0)
        << status_[0];
    buf.replace(36, 30, padded("The blue moon", 30));
    ASSERT_EQ(idb_update(static_cast<uint32_t>(db), &books, 1, status_, "@", buf.data()), 0) << status_[0];
    uint32_t one = 1;
    ASSERT_EQ(idb_get(static_cast<uint32_t>(db), &books, 4, status_, "@", buf.data(), &one), 0);
    ASSERT_EQ(idb_delete(static_cast<uint32_t>(db), &books, 1, status_), 0) << status_[0];
    EXPECT_EQ(search(s, {"(planet)"}), std::vector<uint32_t>{added});
    EXPECT_EQ(search(s, {"(moon)"}), std::vector<uint32_t>{5});
    EXPECT_EQ(search(s, {"NOT (planet@)"}), (std::vector<uint32_t>{2, 4, 5, 6}));
}

} // namespace
