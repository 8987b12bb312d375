// Full-text word index: word splitting, truncation marks, records rewritten and dropped, the query
// language with its joins, field numbering, and a bounded fuzz loop over query texts.
#include <gtest/gtest.h>

#include <random>

#include "zvdbsrv/ftindex.h"
#include "zvdbsrv/ftindex_db.h"
#include "zvdbsrv/ftindex_query.h"
#include "zvdbsrv/letters.h"
#include "zvdbsrv/scan_keys.h"
#include "zvdbsrv/schema.h"

namespace {

using Recs = std::vector<uint32_t>;

// Words come out in upper case and in text order, repeats of letters and digits staying together
// while blanks, commas and hyphens separate. A word outside the limits is dropped, not cut: with
// limits 2 and 3, "a" and "dddd" vanish and "ccc" stays.
TEST(FtIndex, SplitsLettersAndDigitsWithinLengthLimits) {
    struct Case {
        const char* text;
        size_t shortest, longest;
        std::vector<std::string> words;
    } cases[] = {
        {"Hello, world!", 1, 32, {"HELLO", "WORLD"}},  {"a bb ccc dddd", 2, 3, {"BB", "CCC"}},
        {"e-mail x2y  ", 1, 32, {"E", "MAIL", "X2Y"}}, {"", 1, 32, {}},
        {"caf\xe9 bar", 1, 32, {"CAF\xc9", "BAR"}},    {"tail", 1, 32, {"TAIL"}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> out;
        std::string t = c.text;
        zv_ft_split(reinterpret_cast<const uint8_t*>(t.data()), t.size(), c.shortest, c.longest, out);
        EXPECT_EQ(out, c.words) << c.text;
    }
}

// Words and case-insensitive keys take the letters of the announced charset: 0xD7 is a sign in
// ISO 8859-1 and a letter in HP Roman-8 (upper case 0xD3), where 0xC5 upper-cases to 0xDC.
TEST(FtIndex, LettersOfTheAnnouncedCharset) {
    struct Case {
        const char* charset;
        const char* text;
        std::vector<std::string> words;
    } cases[] = {
        {"ISO8859-1", "a\xd7z caf\xe9", {"A", "Z", "CAF\xc9"}},
        {"HPROMAN8", "a\xd7z caf\xc5", {"A\xd3Z", "CAF\xdc"}},
    };
    for (const Case& c : cases) {
        // The charset is shared state that the splitter, the term parser and the key comparison
        // all read, so it has to be set before any of them is called.
        zv_letters_set(c.charset);
        std::vector<std::string> out;
        std::string t = c.text;
        zv_ft_split(reinterpret_cast<const uint8_t*>(t.data()), t.size(), 1, 32, out);
        EXPECT_EQ(out, c.words) << c.charset;
        ZvFtTerm term;
        // A word the splitter produced must also be accepted as a search term under the same
        // charset, or indexed words could not be looked up.
        ASSERT_TRUE(zv_ft_parse_term(c.words.back(), term)) << c.charset;
        // The last letter in both cases compares equal in an index that ignores case.
        std::vector<ZvKeySegment> segs = {{0, 1, 'X', false, true}};
        std::string low = t.substr(t.size() - 1);
        // The pair is the raw last byte of the text and its upper-case form from the expected
        // word: E9 and C9 in the first case, C5 and DC in the second.
        std::string up = c.words.back().substr(c.words.back().size() - 1);
        EXPECT_EQ(zv_key_compare(segs, reinterpret_cast<const uint8_t*>(low.data()),
                                 reinterpret_cast<const uint8_t*>(up.data()), 1),
                  0)
            << c.charset;
    }
    // Puts the charset back for the tests that run later in the same process.
    zv_letters_set("ISO8859-1");
}

// A mark is accepted at either end of a word, or at both, but not inside it, and marks without a
// word are refused.
TEST(FtIndex, ParsesTermsWithTruncationMarks) {
    struct Case {
        const char* text;
        bool ok;
        const char* word;
        bool before, after;
    } cases[] = {
        {"abc", true, "ABC", false, false}, {"abc@", true, "ABC", false, true},
        {"@abc", true, "ABC", true, false}, {"@abc@", true, "ABC", true, true},
        {"@", false, "", true, false},      {"@@", false, "", true, true},
        {"a@c", false, "", false, false},   {"a-c", false, "", false, false},
        {"", false, "", false, false},
    };
    for (const Case& c : cases) {
        ZvFtTerm t;
        ASSERT_EQ(zv_ft_parse_term(c.text, t), c.ok) << c.text;
        // For a refused term the output is not compared, so the word and marks given in those rows
        // have no effect.
        if (!c.ok)
            continue;
        EXPECT_EQ(t.word, c.word);
        EXPECT_EQ(t.any_before, c.before) << c.text;
        EXPECT_EQ(t.any_after, c.after) << c.text;
    }
}

// Record 4 is deliberately absent from the index but present in the universe, so a negated term
// has to return it although no word leads there.
class FtIndexWords : public ::testing::Test {
  protected:
    void SetUp() override {
        index_.set_record(1, {"Red apple pie"});
        index_.set_record(2, {"green APPLES", "pear"});
        index_.set_record(3, {"pineapple juice"});
        index_.set_record(5, {"red pear"});
    }
    Recs match(const char* term) {
        ZvFtTerm t;
        EXPECT_TRUE(zv_ft_parse_term(term, t)) << term;
        return index_.match(t);
    }
    // Runs the texts in order over one accumulated result, as a query given in several parts. The
    // flag i == 0 marks the first text, which starts the result; later ones are joined to it. A
    // refused text ends the run with an empty list.
    Recs query(const std::vector<std::string>& texts, bool expect_ok = true) {
        Recs acc;
        ZvFtQueryEnv env;
        env.index = &index_;
        env.universe = [] { return Recs{1, 2, 3, 4, 5}; };
        for (size_t i = 0; i < texts.size(); ++i) {
            std::string err;
            bool ok = zv_ft_apply_query(texts[i], i == 0, env, acc, err);
            EXPECT_EQ(ok, expect_ok) << texts[i] << ": " << err;
            if (!ok)
                return {};
        }
        return acc;
    }
    ZvFtIndex index_{2, 20};
};

TEST_F(FtIndexWords, MatchesWholeWordsAndTruncatedOnes) {
    // The mark's side decides the match: "@apple" finds "pineapple" in record 3 but not "APPLES"
    // in record 2, while "APPLE@" finds record 2 and not 3. Without a mark the whole word must
    // agree, so "juic" finds nothing.
    struct Case {
        const char* term;
        Recs recs;
    } cases[] = {
        {"apple", {1}},  {"APPLE@", {1, 2}}, {"@apple", {1, 3}}, {"@appl@", {1, 2, 3}}, {"pear", {2, 5}},
        {"red", {1, 5}}, {"juic", {}},       {"@ice", {3}},      {"zebra@", {}},        {"p@", {1, 2, 3, 5}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(match(c.term), c.recs) << c.term;
}

TEST_F(FtIndexWords, RewrittenAndDroppedRecordsLeaveNoStaleWords) {
    // Setting a record again replaces its earlier words instead of adding to them: record 1 loses
    // "apple" and "red", which leaves 5 as the sole match for "red".
    index_.set_record(1, {"blue sky"});
    EXPECT_EQ(match("apple"), Recs{});
    EXPECT_EQ(match("red"), Recs{5});
    EXPECT_EQ(match("sky"), Recs{1});
    index_.drop_record(5);
    EXPECT_EQ(match("red"), Recs{});
    EXPECT_EQ(match("pear"), Recs{2});
    index_.drop_record(42); // never indexed: nothing happens
    EXPECT_EQ(match("pear"), Recs{2});
}

TEST_F(FtIndexWords, QueryLanguageCombinesTermsAndTexts) {
    // Terms side by side mean AND, and AND binds tighter than OR: "red OR green pear" is {1,5}
    // joined with {2}, giving {1,2,5}, where left to right it would give {2,5}. Separate texts
    // without a join word are also ANDed, and a leading AND in the first text changes nothing. In
    // "(apple@)", "OR NOT (pear)", {1,2} joined with {1,3,4} gives {1,2,3,4}.
    struct Case {
        std::vector<std::string> texts;
        Recs recs;
    } cases[] = {
        {{"(red)"}, {1, 5}},
        {{"red pear"}, {5}},
        {{"red AND pear"}, {5}},
        {{"red or juice"}, {1, 3, 5}},
        {{"NOT (red)"}, {2, 3, 4}},
        {{"pear AND NOT red"}, {2}},
        {{"(red)", "OR (juice)"}, {1, 3, 5}},
        {{"(red)", "AND NOT (pie)"}, {5}},
        {{"(apple@)", "OR NOT (pear)"}, {1, 2, 3, 4}},
        {{"(red)", "(pear)"}, {5}},
        {{"AND (red)"}, {1, 5}},
        {{"(red OR green) AND (pear OR pie)"}, {1, 2, 5}},
        {{"red OR green pear"}, {1, 2, 5}},
        {{"NOT NOT pear"}, {2, 5}},
        {{"@apple@ NOT pie"}, {2, 3}},
    };
    for (const Case& c : cases) {
        std::string all;
        for (const auto& t : c.texts)
            all += "[" + t + "]";
        EXPECT_EQ(query(c.texts), c.recs) << all;
    }
}

TEST_F(FtIndexWords, MalformedQueriesAreRefused) {
    for (const char* text : {"", "()", "(red", "red)", "red AND", "NOT", "OR", "a@b", "red OR OR pear", "@"})
        query({text}, false);
    // The brackets balance, so this is refused for its depth and not for its form.
    std::string deep(200, '(');
    query({deep + "red" + std::string(200, ')')}, false);
    // The same goes for a long run of NOT, since a double NOT is accepted above.
    std::string nots;
    for (int i = 0; i < 200; ++i)
        nots += "NOT ";
    query({nots + "red"}, false);
}

TEST_F(FtIndexWords, FuzzedQueryTextsNeverCrash) {
    const char* pieces[] = {"red", "pear", "@",      "(",    ")", "AND",  "or",
                            "NOT", " ",    "apple@", "@ice", "-", "\xff", "\0"};
    // The fixed seed makes the texts the same in each run, so a failure can be repeated.
    std::mt19937 rng(1234);
    ZvFtQueryEnv env;
    env.index = &index_;
    env.universe = [] { return Recs{1, 2, 3, 4, 5}; };
    for (int i = 0; i < 3000; ++i) {
        std::string text;
        const int n = static_cast<int>(rng() % 24);
        for (int k = 0; k < n; ++k)
            text += pieces[rng() % (sizeof pieces / sizeof pieces[0])];
        // The earlier result is non-empty and the first-text flag is random, so both starting a
        // result and joining onto an existing one are exercised.
        Recs acc = {2, 4};
        std::string err;
        if (zv_ft_apply_query(text, (rng() & 1) != 0, env, acc, err)) {
            // An accepted query must leave a sorted list of record numbers from the universe,
            // whichever joins it went through.
            EXPECT_TRUE(std::is_sorted(acc.begin(), acc.end())) << text;
            for (uint32_t r : acc)
                EXPECT_TRUE(r >= 1 && r <= 5) << text;
        } else {
            // A refusal has to come with a message.
            EXPECT_FALSE(err.empty()) << text;
        }
    }
}

TEST(FtDatabase, NumbersFieldsAfterItemsAndIndexesSetBySet) {
    ZvSchema s;
    // Items take 1 to 4 and indexes 5 and 6, so fields start at 7. The first set has 7 and 8, the
    // second has no fields and uses up no number, and the third gets 9; 6 and 10 are just outside
    // the range.
    s.items.resize(4);
    s.indexes.resize(2);
    s.sets.resize(3);
    s.sets[0].fts.resize(2);
    s.sets[2].fts.resize(1);
    ZvFtDatabase db(s);
    struct Case {
        int32_t number;
        bool ok;
        int set, field;
    } cases[] = {{7, true, 0, 0},   {8, true, 0, 1},          {9, true, 2, 0},
                 {6, false, 0, 0},  {10, false, 0, 0},        {0, false, 0, 0},
                 {-5, false, 0, 0}, {INT32_MAX, false, 0, 0}, {INT32_MIN, false, 0, 0}};
    for (const Case& c : cases) {
        int set = -1, field = -1;
        ASSERT_EQ(db.resolve(c.number, set, field), c.ok) << c.number;
        // Set and field are compared only when the number resolves.
        if (c.ok) {
            EXPECT_EQ(std::make_pair(set, field), std::make_pair(c.set, c.field)) << c.number;
        }
    }
}

TEST(FtDatabase, IndexesFieldSegmentsOfTheSetsOwnItems) {
    // Items: ID X4, TITLE X12, BODY X16; the field covers TITLE bytes 0-7 and all of BODY.
    ZvSchema s;
    s.items = {{"ID", 'X', 1, 4}, {"TITLE", 'X', 1, 12}, {"BODY", 'X', 1, 16}};
    ZvSet set;
    set.items = {0, 1, 2};
    ZvFtsField f;
    // A segment is an item, a start byte and a length. In the record ID takes bytes 0-3, TITLE
    // 4-15 and BODY 16-31, so the field covers bytes 4-11 and 16-31.
    f.segs = {{1, 0, 8}, {2, 0, 16}};
    set.fts.push_back(f);
    s.sets.push_back(set);
    ZvFtDatabase db(s);
    // The call that takes this record gets no length, so the text must fill the 4, 12 and 16 bytes
    // of the items exactly.
    const std::string rec = std::string("A001") + "Hello WorldX" + "quick brown fox ";
    db.record_changed(0, 9, reinterpret_cast<const uint8_t*>(rec.data()));
    const ZvFtIndex* idx = db.field(0, 0);
    ASSERT_NE(idx, nullptr);
    auto find = [&](const char* w) {
        ZvFtTerm t;
        zv_ft_parse_term(w, t);
        return idx->match(t);
    };
    EXPECT_EQ(find("hello"), Recs{9});
    EXPECT_EQ(find("world"), Recs{}); // the segment ends after "Hello Wo"
    // A segment boundary also ends a word: "Wo" stays a word of its own and does not run on into
    // "quick" from BODY.
    EXPECT_EQ(find("wo"), Recs{9});
    EXPECT_EQ(find("A001"), Recs{}); // ID is not part of the field
    EXPECT_EQ(find("fox"), Recs{9});
    // A null record stands for a deletion and takes the words of record 9 out of the index.
    db.record_changed(0, 9, nullptr);
    EXPECT_EQ(find("fox"), Recs{});
    // A field or set beyond those in the schema gives null, so callers have to check before use.
    EXPECT_EQ(db.field(0, 1), nullptr);
    EXPECT_EQ(db.field(1, 0), nullptr);
}

} // namespace
