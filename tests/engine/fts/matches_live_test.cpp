// MATCHES conditions against the stand-in database server: the search texts that full-text
// condition nodes build, handed in list order to a full-text scan of the LIB fixture's title
// index, select the expected records; an argument that tries to close its parentheses is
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
#include "expr/val_entry.h"
#include "expr/val_setup.h"
#include "support/temp_dir.h"
#include "support/zvdbsrv_process.h"

namespace {

// LIB: set BOOKS is 2; the full-text field on TITLE is 9. Titles: 1 Red planet rising, 2 Kings
// of old, 3 Planetary red dust, 4 Old red kings, 5 The blue planet, 6 Ancient empires rise.
constexpr int kBooks = 2;
constexpr int32_t kTitleWords = 9;
constexpr uint32_t kArea = 32744;

// One MATCHES condition as the optimiser leaves it: joined to the ones before it, maybe under NOT.
struct Matches {
    const char* argument;
    uint32_t condition;
    bool negated;
};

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

    // The records the conditions select: their texts built in list order and sent as one
    // full-text scan, read to its end. *refused when a node gives no text (nothing is sent).
    std::vector<uint32_t> Search(const std::vector<std::unique_ptr<EXPR_FTS>>& nodes, bool* refused) {
        *refused = false;
        std::vector<std::vector<uint8_t>> blocks;
        for (const auto& node : nodes) {
            const char* text = node->BuildCondText();
            if (text == nullptr) {
                *refused = true;
                return {};
            }
            idb_fts_query_head head{kTitleWords, static_cast<int32_t>(std::strlen(text))};
            std::vector<uint8_t> block(sizeof head + std::strlen(text));
            std::memcpy(block.data(), &head, sizeof head);
            std::memcpy(block.data() + sizeof head, text, std::strlen(text));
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

    static std::unique_ptr<EXPR_FTS> Node(const Matches& m) {
        auto node = std::make_unique<EXPR_FTS>();
        ValPtr text;
        EXPECT_EQ(SetupSTRING_VAL(&text, m.argument), 0);
        node->SetArgument(std::move(text));
        node->condition = m.condition;
        node->negated = m.negated;
        return node;
    }

    vrex_test::TempDir root_{"matches"};
    vrex_test::ZvdbsrvProcess srv_;
    int dbid_ = 0;
    idb_scan_ctx* scan_ = nullptr;
    std::vector<uint8_t> area_;
};

TEST_F(MatchesLive, TextsOfCombinedConditionsSelectTheRecords) {
    struct Case {
        std::vector<Matches> conditions;
        std::vector<uint32_t> records;
    } cases[] = {
        {{{"red", Expr_NONE, false}}, {1, 3, 4}},
        {{{"red", Expr_NONE, true}}, {2, 5, 6}},
        {{{"red", Expr_NONE, false}, {"kings", Expr_COND_AND, true}}, {1, 3}},
        {{{"old", Expr_NONE, false}, {"blue", Expr_COND_OR, false}}, {2, 4, 5}},
        {{{"kings OR empires", Expr_NONE, false}}, {2, 4, 6}},
        {{{"planet@", Expr_NONE, false}, {"red", Expr_COND_AND, false}}, {1, 3}},
        {{{"(red OR blue) planet", Expr_NONE, false}}, {1, 5}},
        // M1 first, M2 joined by OR, M3 by AND under NOT: (x), OR (y), AND NOT (z).
        {{{"kings", Expr_NONE, false}, {"blue", Expr_COND_OR, false}, {"old", Expr_COND_AND, true}}, {5}},
        {{{"red", Expr_NONE, true}, {"rise", Expr_COND_OR, false}}, {2, 5, 6}},
    };
    for (const Case& c : cases) {
        std::vector<std::unique_ptr<EXPR_FTS>> nodes;
        for (const Matches& m : c.conditions)
            nodes.push_back(Node(m));
        bool refused = true;
        EXPECT_EQ(Search(nodes, &refused), c.records) << c.conditions[0].argument;
        EXPECT_FALSE(refused);
    }
}

TEST_F(MatchesLive, ParameterArgumentSearchesForItsBoundText) {
    auto node = std::make_unique<EXPR_FTS>();
    auto param = std::make_unique<PARAM_VAL_ENTRY>();
    ASSERT_EQ(SetupSTRING_VAL(&param->bound, "ris@"), 0);
    node->SetArgument(std::move(param));
    std::vector<std::unique_ptr<EXPR_FTS>> nodes;
    nodes.push_back(std::move(node));
    bool refused = true;
    EXPECT_EQ(Search(nodes, &refused), (std::vector<uint32_t>{1, 6}));
}

TEST_F(MatchesLive, ArgumentClosingItsParenthesesIsRefusedBeforeSending) {
    // Sent as written, "AND NOT (kings) OR (red)" would widen the selection to every red title.
    std::vector<std::unique_ptr<EXPR_FTS>> nodes;
    nodes.push_back(Node({"old", Expr_NONE, false}));
    nodes.push_back(Node({"kings) OR (red", Expr_COND_AND, true}));
    const size_t frames = srv_.captured().size();
    bool refused = false;
    EXPECT_TRUE(Search(nodes, &refused).empty());
    EXPECT_TRUE(refused);
    EXPECT_STREQ(q_info, "MATCHES argument has unbalanced parentheses");
    EXPECT_EQ(srv_.captured().size(), frames);
    // The same conditions with a balanced argument are sent and answered.
    nodes[1] = Node({"red", Expr_COND_AND, true});
    EXPECT_EQ(Search(nodes, &refused), (std::vector<uint32_t>{2}));
}

} // namespace
