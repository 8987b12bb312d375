// A bounded fuzz loop over whole statement preparation: the statements of the SQL case files,
// changed token by token (a token dropped, repeated, swapped with another or replaced by a token
// of another statement), go through vrex_prepare against a live database whose tables and columns
// carry the names the case files use, so that most texts reach name resolution, view and
// subquery checks and the optimiser. Every text is accepted or refused cleanly: no crash (the
// sanitizers watch) and no panic; a refusal leaves a status and an info text.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <random>
#include <regex>
#include <string>
#include <utility>
#include <vector>

#include "engine/image/image_live.h"
#include "engine/parser/scanner.h"
#include "engine/util/nls_ctype.h"
#include "engine/util/qstatus.h"
#include "engine/vrex.h"
#include "support/sql_case_file.h"

namespace {

using Tokens = std::vector<std::string>;

// The text being prepared, for the panic handler's report.
const std::string* current_text = nullptr;

void report_panic(const char* text, const char* source_path, int line) {
    std::fprintf(stderr, "panic \"%s\" at %s:%d while preparing:\n%s\n", text, source_path, line,
                 current_text != nullptr ? current_text->c_str() : "(none)");
}

// The statements of every case file under tests/sql (malformed records and the very long stack
// cases left out).
std::vector<std::string> case_statements() {
    std::vector<std::string> paths;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(VREX_SOURCE_DIR "/tests/sql"))
        if (entry.path().extension() == ".test")
            paths.push_back(entry.path().string());
    std::sort(paths.begin(), paths.end()); // the same seeds in the same order on every machine
    std::vector<std::string> texts;
    for (const std::string& path : paths)
        for (const vrex_test::SqlRecord& r : vrex_test::read_sql_file(path))
            if (r.kind != vrex_test::SqlRecordKind::Directive && r.error.empty() && !r.text.empty() &&
                r.text.size() <= 2000)
                texts.push_back(r.text);
    return texts;
}

// The source text of each token of text as the scanner splits it (up to a token it refuses).
Tokens tokens_of(const std::string& text) {
    Tokens out;
    scan_tokens(text.c_str());
    for (const ScanToken& t : scan_token_list())
        if (t.length > 0)
            out.push_back(text.substr(static_cast<size_t>(t.offset), static_cast<size_t>(t.length)));
    return out;
}

// One token-level edit of a non-empty statement; pool supplies replacement tokens.
void mutate(Tokens& s, const Tokens& pool, std::mt19937& rng) {
    const size_t i = rng() % s.size();
    switch (rng() % 4) {
    case 0:
        s.erase(s.begin() + static_cast<long>(i));
        break;
    case 1:
        s.insert(s.begin() + static_cast<long>(i), s[i]);
        break;
    case 2:
        std::swap(s[i], s[rng() % s.size()]);
        break;
    default:
        s[i] = pool[rng() % pool.size()];
        break;
    }
}

// The refusals that come without an info text, as the grammar and the scanner define them: the
// status, and the construct that must be in the text (empty: any text).
struct SilentRefusal {
    int status;
    const char* construct;
};

const SilentRefusal kSilentRefusals[] = {
    {Q_INVVAL, ""},                             // a literal the scanner or a date-time escape cannot read
    {Q_INVSTMT, "COUNT \\( (?!1 \\))\\d+ \\)"}, // COUNT of a number other than 1 aborts the parse
    {Q_INVEXPR, "AS [A-Z]+ \\( "},              // a CAST length, precision or scale out of range
};

bool silent_refusal(const std::string& text) {
    static const std::vector<std::regex> constructs = [] {
        std::vector<std::regex> out;
        for (const SilentRefusal& r : kSilentRefusals)
            out.emplace_back(r.construct, std::regex::optimize);
        return out;
    }();
    for (size_t i = 0; i < std::size(kSilentRefusals); ++i)
        if (q_status == kSilentRefusals[i].status && std::regex_search(text, constructs[i]))
            return true;
    return false;
}

std::string joined(const Tokens& s) {
    std::string text;
    for (const std::string& t : s)
        text += (text.empty() ? "" : " ") + t;
    return text;
}

class PrepareFuzz : public image_test::ImageLive {
  protected:
    void SetUp() override {
        ImageLive::SetUp();
        nls_set_charset("ISO8859-1"); // the scanner's character classes
        ASSERT_TRUE(Start("0x4010", {}, VREX_SOURCE_DIR "/tests/fixtures/fuzz"));
        ASSERT_EQ(vrex_open_db("IMAGE6", Path("CASES").c_str(), 0, 0, nullptr, nullptr, nullptr), 0)
            << q_info;
        vrex_hdlr(report_panic);
    }
    void TearDown() override {
        vrex_hdlr(nullptr);
        current_text = nullptr;
        ImageLive::TearDown();
    }

    // Prepares text and checks the outcome; a prepared statement is dropped again.
    void expect_clean(const std::string& text) {
        current_text = &text;
        int hdl = -2, params = -2;
        if (vrex_prepare(text.c_str(), &hdl, &params) == 0) {
            ++prepared_;
            EXPECT_GE(hdl, 0) << text;
            EXPECT_GE(params, 0) << text;
            EXPECT_TRUE(q_status == 0 || q_status == -100) << q_status << ": " << text;
            EXPECT_EQ(vrex_drop_stmt(hdl), 0) << text;
        } else {
            EXPECT_EQ(hdl, -1) << text;
            EXPECT_GT(q_status, 0) << text;
            if (!silent_refusal(text)) {
                EXPECT_NE(q_info[0], '\0') << "status " << q_status << " without an info text: " << text;
            }
            EXPECT_LT(std::strlen(q_info), static_cast<size_t>(Q_INFO_SIZE)) << text;
        }
        current_text = nullptr;
    }

    int prepared_ = 0;
};

TEST_F(PrepareFuzz, TokenMutationsOfCaseStatements) {
    std::vector<Tokens> seeds;
    Tokens pool;
    for (const std::string& text : case_statements()) {
        Tokens t = tokens_of(text);
        if (t.empty())
            continue;
        pool.insert(pool.end(), t.begin(), t.end());
        seeds.push_back(std::move(t));
    }
    ASSERT_GT(seeds.size(), 50u);
    // The seeds as they are first. Many are refused on purpose (syntax, types, unsupported
    // statements); when fewer than 25 prepare, the names no longer fit the database.
    for (const Tokens& s : seeds)
        expect_clean(joined(s));
    EXPECT_GE(prepared_, 25);

    std::mt19937 rng(20261215);
    for (int i = 0; i < 8000; ++i) {
        Tokens s = seeds[rng() % seeds.size()];
        for (int edits = 1 + static_cast<int>(rng() % 3); edits > 0 && !s.empty(); --edits)
            mutate(s, pool, rng);
        expect_clean(joined(s));
    }
}

} // namespace
