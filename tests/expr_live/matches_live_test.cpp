// MATCHES conditions against the stand-in database server: the search texts that the optimiser
// step builds from WHERE trees of full-text conditions, handed in list order to a full-text scan of the LIB
// fixture's title index, select the expected records; an argument that tries to close its parentheses is
// refused before anything is sent.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "dbclient/idb.h"
#include "engine/util/qstatus.h"
#include "expr/fts/expr_fts.h"
#include "expr/support/fts_step.h"
#include "expr/values/val_entry.h"
#include "expr/values/val_setup.h"
#include "support/temp_dir.h"
#include "support/zvdbsrv_process.h"

namespace {

// LIB: set BOOKS is 2; the full-text field on TITLE is 9. Titles: 1 Red planet rising, 2 Kings
// of old, 3 Planetary red dust, 4 Old red kings, 5 The blue planet, 6 Ancient empires rise.
constexpr int kBooks = 2;
constexpr int32_t kTitleWords = 9;
constexpr uint32_t kArea = 32744;

class MatchesLive : public ::testing::Test {
  protected:
    void SetUp() override {
        std::filesystem::copy(VREX_SOURCE_DIR "/tests/fixtures/scan/LIB", root_.file("LIB"));
        ASSERT_TRUE(srv_.start(ZVDBSRV_PATH, {"--root", root_.path()}));
        ASSERT_EQ(idb_init(nullptr, nullptr, nullptr, nullptr), 0);
        int32_t status[10] = {};
        dbid_ = idb_open((srv_.address() + "/LIB").c_str(), "", 1, status);
        ASSERT_GT(dbid_, 0) << status[0];
        scan_ = idb_scan_new_context(static_cast<uint32_t>(dbid_), 0, kBooks, 0, 0, nullptr);
        ASSERT_NE(scan_, nullptr) << idb__last_status;
        area_.assign(kArea, 0);
    }
    void TearDown() override {
        if (scan_ != nullptr)
            idb_scan_del_context(scan_);
        int32_t status[10];
        if (dbid_ > 0)
            idb_close(static_cast<uint32_t>(dbid_), nullptr, 1, status);
    }

    // The records a full-text scan with these texts (in order) selects, read to its end.
    std::vector<uint32_t> Scan(const std::vector<std::string>& texts) {
        std::vector<std::vector<uint8_t>> blocks;
        for (const std::string& text : texts) {
            idb_fts_query_head head{kTitleWords, static_cast<int32_t>(text.size())};
            std::vector<uint8_t> block(sizeof head + text.size());
            std::memcpy(block.data(), &head, sizeof head);
            std::memcpy(block.data() + sizeof head, text.data(), text.size());
            blocks.push_back(std::move(block));
        }
        std::vector<const void*> queries;
        for (const auto& b : blocks)
            queries.push_back(b.data());
        std::vector<uint32_t> found;
        int mode = 0;
        for (int guard = 0; guard < 100; guard++) {
            if (idb_scan_fts(scan_, mode, static_cast<int>(queries.size()), queries.data(), kArea,
                             area_.data()) != 0) {
                ADD_FAILURE() << "idb_scan_fts: " << idb__last_status;
                return found;
            }
            uint32_t next = 0, count = 0;
            std::memcpy(&next, area_.data(), 4);
            std::memcpy(&count, area_.data() + 4, 4);
            for (uint32_t i = 0; i < count && 12 + 4 * (i + 1) <= kArea; i++) {
                uint32_t recno = 0;
                std::memcpy(&recno, area_.data() + 12 + 4 * i, 4);
                found.push_back(recno);
            }
            if (next == 0)
                break;
            mode = 1;
        }
        return found;
    }

    // The records a WHERE tree of MATCHES conditions selects: the optimiser's step lists the
    // conditions and builds their texts; nothing is sent when the step fails (*refused).
    std::vector<uint32_t> Search(EXPR* where, bool* refused) {
        expr_test::FtsStep step = expr_test::fts_step(where);
        *refused = !step.served || step.text_refused;
        if (*refused)
            return {};
        return Scan(step.texts);
    }

    vrex_test::TempDir root_{"matches"};
    vrex_test::ZvdbsrvProcess srv_;
    int dbid_ = 0;
    idb_scan_ctx* scan_ = nullptr;
    std::vector<uint8_t> area_;
};

TEST_F(MatchesLive, TextsOfCombinedConditionsSelectTheRecords) {
    struct Case {
        std::vector<std::string> where; // postfix
        std::vector<uint32_t> records;
    } cases[] = {
        {{"'red'"}, {1, 3, 4}},
        {{"'red'", "NOT"}, {2, 5, 6}},
        {{"'red'", "'kings'", "NOT", "AND"}, {1, 3}},
        {{"'old'", "'blue'", "OR"}, {2, 4, 5}},
        {{"'kings OR empires'"}, {2, 4, 6}},
        {{"'planet@'", "'red'", "AND"}, {1, 3}},
        {{"'(red OR blue) planet'"}, {1, 5}},
        // (M1 OR M2) AND NOT M3: (kings), OR (blue), AND NOT (old).
        {{"'kings'", "'blue'", "OR", "'old'", "NOT", "AND"}, {5}},
        // M1 AND (M2 OR M3) lists M2, M3, M1: (kings), OR (blue), AND (planet).
        {{"'planet'", "'kings'", "'blue'", "OR", "AND"}, {5}},
        {{"'red'", "NOT", "'rise'", "OR"}, {2, 5, 6}},
        // Under NOT the joins swap: NOT (red AND kings) is NOT (red) OR NOT (kings); the red
        // records without kings (1, 3) stay.
        {{"'red'", "'kings'", "AND", "NOT"}, {1, 2, 3, 5, 6}},
        {{"'old'", "'blue'", "OR", "NOT"}, {1, 3, 6}},
    };
    for (const Case& c : cases) {
        ExprPtr where = expr_test::fts_tree(c.where);
        bool refused = true;
        EXPECT_EQ(Search(where.get(), &refused), c.records) << c.where[0] << " ... " << c.where.back();
        EXPECT_FALSE(refused);
    }
}

TEST_F(MatchesLive, ParameterArgumentSearchesForItsBoundText) {
    EXPR_FTS node;
    auto param = std::make_unique<PARAM_VAL_ENTRY>();
    ASSERT_EQ(SetupSTRING_VAL(&param->bound, "ris@"), 0);
    node.SetArgument(std::move(param));
    bool refused = true;
    EXPECT_EQ(Search(&node, &refused), (std::vector<uint32_t>{1, 6}));
}

TEST_F(MatchesLive, ArgumentClosingItsParenthesesIsRefusedBeforeSending) {
    // Sent as written, the argument would end the NOT early: "AND NOT (red) OR (kings)".
    ExprPtr where = expr_test::fts_tree({"'old'", "'red) OR (kings'", "NOT", "AND"});
    const size_t frames = srv_.captured().size();
    bool refused = false;
    EXPECT_TRUE(Search(where.get(), &refused).empty());
    EXPECT_TRUE(refused);
    EXPECT_STREQ(q_info, "MATCHES argument has unbalanced parentheses");
    EXPECT_EQ(srv_.captured().size(), frames);
    // Sent raw, the server reads ((old) AND NOT (red)) OR (kings) and brings back record 4, a red
    // title: the refusal is the node's, not the server's.
    EXPECT_EQ(Scan({"(old)", "AND NOT (red) OR (kings)"}), (std::vector<uint32_t>{2, 4}));
    ExprPtr fair = expr_test::fts_tree({"'old'", "'red'", "NOT", "AND"});
    EXPECT_EQ(Search(fair.get(), &refused), (std::vector<uint32_t>{2}));
}

} // namespace
