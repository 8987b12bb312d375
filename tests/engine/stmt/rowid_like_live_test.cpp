// The record-number and LIKE paths through SQL, checked by rows and by the exact scan requests the
// stand-in server received: ROWID = and IN fetch by record number (a record that does not exist
// too), LIKE reads an index prefix, a full-text word or the whole set, and starts again as the
// inner entry of a join.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "engine/stmt/scan_capture_live.h"
#include "engine/trace_capture.h"

namespace image_test {
namespace {

// ITEMS (record: ID CODE NOTE): 1 ABC "red apples", 2 XYZ "green pears", 3 ABD "apple pie",
// 4 XAB "blue a1 berries", 5 AB "pineapples".
class RowIdLikeLive : public ScanCaptureLive {
  protected:
    void SetUp() override {
        ScanCaptureLive::SetUp();
        OpenGenerated("LIKES",
                      "item ID I2\nitem CODE X8\nitem NOTE X20\nitem PAT X8\n"
                      "set ITEMS manual\n  items ID CODE NOTE\n  key ID\n  index BY-CODE on CODE\n"
                      "  fulltext longest 20 shortest 2 on NOTE\n"
                      "set PATS manual\n  items PAT\n  key PAT\n",
                      {{"ITEMS.data", "1|ABC|red apples\n2|XYZ|green pears\n3|ABD|apple pie\n"
                                      "4|XAB|blue a1 berries\n5|AB|pineapples\n"},
                       {"PATS.data", "AB%\n%B%\n"}});
    }
};

// A fetch by record number through scan context ctx: one context, the data size, one record.
std::string rec_request(int ctx, int32_t recno) {
    return "05 00 04 00 01 00 " + le32(static_cast<uint32_t>(ctx)) + " e8 7f 00 00 01 00 00 00 " +
           le32(static_cast<uint32_t>(recno));
}

// A serial scan of context ctx from the start.
std::string seq_request(int ctx) {
    return "05 00 03 00 " + le32(static_cast<uint32_t>(ctx)) + " e8 7f 00 00 00 00 00 00";
}

// A key request (mode 0, relop 3 '==') of context ctx on index 1 (BY-CODE) with a partial key:
// after the padding the key envelope, its length word and the prefix's bytes.
std::string prefix_request(int ctx, const std::string& prefix) {
    std::string out =
        "05 00 06 00 " + le32(static_cast<uint32_t>(ctx)) + " 00 03 e8 7f 00 00 00 00 01 00 00 00 00 00 " +
        le32(static_cast<uint32_t>(4 + prefix.size())) + " " + le32(static_cast<uint32_t>(prefix.size()));
    for (unsigned char c : prefix) {
        char hex[4];
        std::snprintf(hex, sizeof hex, " %02x", c);
        out += hex;
    }
    return out;
}

TEST_F(RowIdLikeLive, RowIdEqualsAndInFetchByRecordNumber) {
    EXPECT_EQ(Run("SELECT ID, CODE FROM ITEMS WHERE ROWID = ?", {3}), (RowList{"3|ABD"}));
    EXPECT_EQ(ScanRequests({3, 4, 5, 6}), std::vector<std::string>{rec_request(1, 3)});
    // A record that does not exist: the one fetch, no row.
    EXPECT_EQ(Run(nullptr, {9}), RowList{});
    EXPECT_EQ(ScanRequests({3, 4, 5, 6}), std::vector<std::string>{rec_request(1, 9)});
    Drop();

    // One fetch per listed value, the duplicate too; each record once.
    EXPECT_EQ(Run("SELECT ID FROM ITEMS WHERE ROWID IN (4, 9, 4, 2)"), (RowList{"4", "2"}));
    EXPECT_EQ(ScanRequests({3, 4, 5, 6}), (std::vector<std::string>{rec_request(2, 4), rec_request(2, 9),
                                                                    rec_request(2, 4), rec_request(2, 2)}));
    Drop();

    // A range on the record number is no record-number path: the set is read.
    EXPECT_EQ(Run("SELECT ID FROM ITEMS WHERE ROWID > 3"), (RowList{"4", "5"}));
    EXPECT_EQ(ScanRequests({3, 4, 5, 6}), std::vector<std::string>{seq_request(3)});
}

TEST_F(RowIdLikeLive, LikeByPrefixFullTextAndFallback) {
    engine_test::TraceCapture trace{"S2"};
    // The literal start of the pattern, up to the first '_', is a partial key of the index.
    EXPECT_EQ(Run("SELECT ID FROM ITEMS WHERE CODE LIKE 'AB_%'"), (RowList{"1", "3"}));
    EXPECT_EQ(ScanRequests({3, 4, 5, 6, 8}), std::vector<std::string>{prefix_request(1, "AB")});
    Drop();

    // A word inside the text: one query (mode 0) of full-text field 6 (after four items and one
    // index): the word @apple@, 7 bytes.
    EXPECT_EQ(Run("SELECT ID FROM ITEMS WHERE NOTE LIKE '%apple%'"), (RowList{"1", "3", "5"}));
    EXPECT_TRUE(trace.has_line("S2: LIKE: use FTS, fld#=6")) << trace.text();
    EXPECT_EQ(ScanRequests({3, 4, 5, 6, 8}),
              std::vector<std::string>{"05 00 08 00 " + le32(2) +
                                       " 00 01 00 e8 7f 00 00 06 00 07 00 40 61 70 70 6c 65 40"});
    Drop();

    // A pattern that is no word: the whole set, filtered by the LIKE.
    EXPECT_EQ(Run("SELECT ID FROM ITEMS WHERE NOTE LIKE '%e p%'"), (RowList{"3"}));
    EXPECT_TRUE(trace.has_line("S2: LIKE: fallback to sequential access")) << trace.text();
    EXPECT_EQ(ScanRequests({3, 4, 5, 6, 8}), std::vector<std::string>{seq_request(3)});
}

TEST_F(RowIdLikeLive, LikeRestartedAsTheInnerEntryOfAJoin) {
    engine_test::TraceCapture trace{"O2"};
    // PATS is read first (its record number feeds ITEMS' condition); each of its two rows starts
    // the LIKE path again with the same prefix key.
    EXPECT_EQ(Run("SELECT p.PAT, i.ID FROM PATS p, ITEMS i WHERE i.CODE LIKE 'AB%' AND i.ID >= p.ROWID"),
              (RowList{"AB%|5", "AB%|1", "AB%|3", "%B%|5", "%B%|3"}));
    EXPECT_TRUE(trace.has_line("O2: Optim 1: AddLikeAccess (ITEMS.CODE, #1)")) << trace.text();
    EXPECT_EQ(ScanRequests({3, 4, 5, 6, 8}),
              (std::vector<std::string>{seq_request(1), prefix_request(2, "AB"), prefix_request(2, "AB")}));
}

} // namespace
} // namespace image_test
