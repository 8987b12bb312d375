// Schema language: item units, derived layout, error messages with file and line, and a bounded
// fuzz loop over mutated schema texts.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <random>
#include <regex>

#include "support/temp_dir.h"
#include "zvdbsrv/catalog.h"
#include "zvdbsrv/schema.h"

namespace {

// Feeds schema texts and fixture folders to the zvdb schema parser and catalog loader, and checks
// the structures or the error text that come back. parse passes a text under the name db/schema,
// the prefix that the error cases and the fuzz loop expect; other tests read schemas from disk.
// Sets, items, paths and indexes refer to each other by position, so many expected numbers are
// places in those lists, with -1 for a path without a sort item.
bool parse(const std::string& text, ZvSchema& out, std::string& err) {
    return zvdb_parse_schema(text, "db/schema", out, err);
}

// text is what follows the item name, and size is the bytes of one element, not of the whole
// repeated item.
struct TypeCase {
    const char* text;
    char type;
    int count, size;
    uint32_t flags;
};

TEST(SchemaParse, ItemTypesUseImageUnits) {
    // Lengths of I, J, K and E count halfwords (I4 is 8 bytes), P counts digits at two a byte (P12
    // is 6 bytes), and the others count bytes; J comes back as type I. A scale of 0 gives 0x14 and
    // so differs from no scale at all, which gives 0. date adds 2 to flags already set: 0x100
    // becomes 0x102.
    const TypeCase cases[] = {
        {"X10", 'X', 1, 10, 0},
        {"u4", 'U', 1, 4, 0},
        {"B3", 'B', 1, 3, 0},
        {"I1", 'I', 1, 2, 0},
        {"I2", 'I', 1, 4, 0},
        {"I4", 'I', 1, 8, 0},
        {"J2", 'I', 1, 4, 0},
        {"K1", 'K', 1, 2, 0},
        {"E2", 'E', 1, 4, 0},
        {"E4", 'E', 1, 8, 0},
        {"P8", 'P', 1, 4, 0},
        {"Z6", 'Z', 1, 6, 0},
        {"12P8", 'P', 12, 4, 0},
        {"3X10", 'X', 3, 10, 0},
        {"J2 date", 'I', 1, 4, 2},
        {"P12 scale 2", 'P', 1, 6, 0x34},
        {"Z4 scale 0", 'Z', 1, 4, 0x14},
        {"I2 flags 0x100 date", 'I', 1, 4, 0x102},
    };
    for (const TypeCase& c : cases) {
        ZvSchema s;
        std::string err;
        // A detail set needs no key line, so these lines are enough for one item, and the record
        // is that item alone: 12P8 gives 12 * 4 = 48 bytes.
        ASSERT_TRUE(parse(std::string("item IT ") + c.text + "\nset S detail\n items IT\n", s, err))
            << c.text << ": " << err;
        EXPECT_EQ(s.items[0].type, c.type) << c.text;
        EXPECT_EQ(s.items[0].count, c.count) << c.text;
        EXPECT_EQ(s.items[0].size, c.size) << c.text;
        EXPECT_EQ(s.items[0].flags, c.flags) << c.text;
        EXPECT_EQ(s.sets[0].record_length, c.count * c.size) << c.text;
    }
}

struct ErrorCase {
    const char* text;
    const char* expected; // "db/schema:LINE: " followed by this
};

TEST(SchemaParse, ErrorsNameFileLineAndReason) {
    // Errors about a set as a whole carry the line of its "set" statement, as with the missing key
    // and the record of 3 * 8000 = 24000 bytes. Segment offsets count from 0: A(1,2) would end at
    // 1 + 2 = 3, past the 2 bytes of A. An index line without "on" refers to an index declared
    // before, hence the unknown IX.
    const ErrorCase cases[] = {
        {"item A X2\nitem A X4\n", "2: item A declared twice"},
        {"item A Q2\n", "1: unknown item type letter Q (B, E, I, J, K, P, U, X, Z)"},
        {"item A I3\n", "1: integer length must be 1, 2 or 4 halfwords"},
        {"item A P7\n", "1: packed length must be an even number of digits"},
        {"item A X2 date\n", "1: date needs a numeric item"},
        {"item A-VERY-LONG-NAME-17 X2\n", "1: bad item name"},
        {"item A X2\nitems A\n", "2: \"items\" outside a set (write a \"set\" line first)"},
        {"item A X2\nset S master\n", "2: expected set type manual, automatic or detail"},
        {"item A X2\nset S manual\n items A\n", "2: master set S needs a key line"},
        {"item A X2\nset S detail\n items A B\n", "3: unknown item B"},
        {"item A X2\nitem B X2\nset S automatic\n items A B\n key A\n",
         "3: automatic master S holds its key item only"},
        {"item A X2\nitem B I1\nset M manual\n items A\n key A\nset D detail\n items B\n path B to M\n",
         "8: search item B differs in type or length from key A"},
        {"item A X2\nset D detail\n items A\n path A to D\n", "4: path target D is not a master set"},
        {"item A X2\nset S detail\n items A\n index IX on A(1,2)\n",
         "4: segment of A lies outside the item's 2 bytes"},
        {"item A X2\nset S detail\n items A\n index IX\n", "4: unknown index IX"},
        {"item A X2\nitem B X2\nset S detail\n items A B\n fulltext on A B\n",
         "5: a full-text field without a name of its own has exactly one segment"},
        {"item A X2\nset S detail\n items A\n fulltext F via S on A\n", "4: set S has no path to S"},
        {"attribute X 1 \"unterminated\n", "1: unterminated quoted text"},
        {"item A X9000\n", "1: item length must be 1 to 8192"},
        {"item A 3X8000\nset S detail\n items A\n", "2: record of set S is longer than 16000 bytes"},
        {"user CLERK maybe\n", "1: expected read, write or none"},
        {"frobnicate\n", "1: unknown statement \"frobnicate\""},
        {"# only a comment\n", "1: no items declared"},
    };
    for (const ErrorCase& c : cases) {
        ZvSchema s;
        std::string err;
        EXPECT_FALSE(parse(c.text, s, err)) << c.text;
        // rfind from position 0 tests for a prefix, so a message may go on after the expected
        // part.
        EXPECT_EQ(err.rfind(std::string("db/schema:") + c.expected, 0), 0u) << c.text << "\n got: " << err;
    }
}

TEST(SchemaParse, PathsGiveBothSidesTheirEntries) {
    ZvSchema s;
    std::string err;
    ASSERT_TRUE(zvdb_read_schema(VREX_SOURCE_DIR "/tests/fixtures/paths/schema", s, err)) << err;
    ASSERT_EQ(s.sets.size(), 3u);
    const ZvSet& sales = s.sets[2];
    EXPECT_EQ(sales.record_length, 4 + 2 + 8 + 6);
    ASSERT_EQ(sales.paths.size(), 2u);
    // SALES items: DAY QTY PROD CUST; the detail side carries the sort item, the master side -1.
    EXPECT_EQ(sales.paths[0].set, 0);
    // search and sort are positions in the item list of SALES: 3 is CUST, 0 is DAY. The master's
    // entry below has the same search position, because it names the detail's item.
    EXPECT_EQ(sales.paths[0].search, 3);
    EXPECT_EQ(sales.paths[0].sort, 0);
    EXPECT_EQ(sales.paths[1].set, 1);
    EXPECT_EQ(sales.paths[1].search, 2);
    EXPECT_EQ(sales.paths[1].sort, -1);
    EXPECT_EQ(sales.paths[1].value, 4u);
    ASSERT_EQ(s.sets[0].paths.size(), 1u);
    EXPECT_EQ(s.sets[0].paths[0].set, 2);
    EXPECT_EQ(s.sets[0].paths[0].search, 3);
    EXPECT_EQ(s.sets[0].paths[0].sort, -1);
    EXPECT_EQ(s.sets[1].value, 9u);
    EXPECT_EQ(s.sets[1].key, 0);
}

TEST(SchemaParse, IndexesAndFullTextResolveSegments) {
    ZvSchema s;
    std::string err;
    ASSERT_TRUE(zvdb_read_schema(VREX_SOURCE_DIR "/tests/fixtures/indexes/schema", s, err)) << err;
    ASSERT_EQ(s.indexes.size(), 2u);
    EXPECT_EQ(s.indexes[0].segs.size(), 2u);
    EXPECT_EQ(s.indexes[0].segs[0].offset, 2);
    EXPECT_EQ(s.indexes[0].segs[0].length, 6);
    EXPECT_EQ(s.indexes[0].segs[1].length, 4); // SEQ I2: whole item
    EXPECT_EQ(s.indexes[1].attribute, 0x10u);
    ASSERT_EQ(s.sets[1].indexes.size(), 1u); // OLD-PARTS shares BY-NAME
    // This is a position in s.indexes: the set refers to the shared entry, and the schema still
    // holds two indexes.
    EXPECT_EQ(s.sets[1].indexes[0].index, 1);
    EXPECT_EQ(s.sets[0].indexes[1].value, 3u);

    // This read replaces what s held, so the reference via is taken after it; one taken into the
    // earlier sets could dangle.
    ASSERT_TRUE(zvdb_read_schema(VREX_SOURCE_DIR "/tests/fixtures/fulltext/schema", s, err)) << err;
    const ZvFtsField& via = s.sets[1].fts[0];
    EXPECT_EQ(via.name, "WORDS");
    EXPECT_EQ(via.mset, 0);
    EXPECT_EQ(via.path_idx, 0);
    EXPECT_EQ(via.values[4], 11u);
    EXPECT_EQ(via.extra, 6u);
    EXPECT_EQ(s.sets[0].fts[0].values[1], 20u); // longest
    EXPECT_EQ(s.sets[0].fts[0].values[2], 2u);  // shortest
    EXPECT_TRUE(s.sets[0].fts[1].name.empty());
}

struct AccessCase {
    int set;
    const char* user;
    ZvAccess expected;
};

TEST(SchemaAccess, SetLinesBeforeDatabaseLinesExactBeforeAny) {
    ZvSchema s;
    std::string err;
    ASSERT_TRUE(zvdb_read_schema(VREX_SOURCE_DIR "/tests/fixtures/access/schema", s, err)) << err;
    const AccessCase cases[] = {
        {0, "clerk", ZvAccess::Write}, {0, "someone", ZvAccess::Read}, {0, "", ZvAccess::Read},
        {1, "CLERK", ZvAccess::Read},  {1, "boss", ZvAccess::Write},   {1, "someone", ZvAccess::None},
        {2, "CLERK", ZvAccess::None},
    };
    for (const AccessCase& c : cases)
        EXPECT_EQ(zvdb_set_access(s, c.set, c.user), c.expected) << c.set << " " << c.user;
    // s still holds the access schema, where someone gets only Read on set 0. Write for anyone
    // shows that this parse replaced the old access lines.
    ASSERT_TRUE(parse("item A X2\nset S detail\n items A\n", s, err));
    EXPECT_EQ(zvdb_set_access(s, 0, "anyone"), ZvAccess::Write); // no lines: open to all
}

TEST(SchemaCatalog, LoadsEveryFolderAndFindsNamesIgnoringCase) {
    ZvCatalog cat;
    std::string err;
    ASSERT_TRUE(zvdb_load_catalog(VREX_SOURCE_DIR "/tests/fixtures", cat, err)) << err;
    for (const char* name : {"minimal", "item-types", "paths", "indexes", "attributes", "fulltext", "access"})
        EXPECT_NE(cat.find(name), nullptr) << name;
    // Strictly ascending order also rules out two databases with the same name.
    for (size_t i = 1; i < cat.databases.size(); ++i)
        EXPECT_LT(cat.databases[i - 1].name, cat.databases[i].name);
    ASSERT_NE(cat.find("MINIMAL"), nullptr);
    EXPECT_EQ(cat.find("MINIMAL")->name, "minimal");
    EXPECT_EQ(cat.find("nothing"), nullptr);
    ASSERT_TRUE(zvdb_load_catalog(VREX_SOURCE_DIR "/demo", cat, err)) << err;
    EXPECT_NE(cat.find("orders"), nullptr);
}

TEST(SchemaCatalog, RefusesBadRootsAndBadSchemas) {
    ZvCatalog cat;
    std::string err;
    vrex_test::TempDir dir("h6cat");
    EXPECT_FALSE(zvdb_load_catalog(dir.file("missing"), cat, err));
    EXPECT_NE(err.find("cannot read the database root directory"), std::string::npos) << err;
    EXPECT_FALSE(zvdb_load_catalog(dir.path(), cat, err));
    EXPECT_NE(err.find("no database folder"), std::string::npos) << err;
    vrex_test::TempDir db_dir("h6cat2");
    std::string sub = db_dir.file("BROKEN");
    ASSERT_EQ(mkdir(sub.c_str(), 0700), 0);
    db_dir.write("BROKEN/schema", "item A X2\n\nset S detail\n items A B\n");
    EXPECT_FALSE(zvdb_load_catalog(db_dir.path(), cat, err));
    EXPECT_EQ(err, sub + "/schema:4: unknown item B");
}

// Mutated schema texts either parse or fail with "file:line: reason"; never crash.
TEST(SchemaParse, FuzzedTextsParseOrReportALine) {
    std::string base = vrex_test::read_file(VREX_SOURCE_DIR "/demo/ORDERS/schema");
    // With an empty base no edit would ever run, and every round would parse the same empty text.
    ASSERT_FALSE(base.empty());
    std::mt19937 rng(6);
    // regex_match has to cover the whole message and a dot matches no line break, so the reason
    // must be non-empty and on one line.
    const std::regex shape("^db/schema:[0-9]+: .+");
    const char alphabet[] = " \n\t#\"():,0123456789AXPIJZ-;\xff";
    for (int round = 0; round < 1500; ++round) {
        std::string text = base;
        int edits = 1 + static_cast<int>(rng() % 6);
        // An erase can empty the text; the check then ends the edits, as rng() % text.size() would
        // divide by zero.
        for (int e = 0; e < edits && !text.empty(); ++e) {
            size_t at = rng() % text.size();
            switch (rng() % 3) {
            case 0:
                // sizeof counts the closing zero of the literal, and the minus 1 keeps it out of
                // the draw.
                text[at] = alphabet[rng() % (sizeof alphabet - 1)];
                break;
            case 1:
                text.erase(at, 1 + rng() % 12);
                break;
            default:
                // substr makes a copy of up to 29 bytes before the insert, so text can be its own
                // source.
                text.insert(at, text.substr(rng() % text.size(), rng() % 30));
                break;
            }
        }
        ZvSchema s;
        std::string err;
        if (!parse(text, s, err)) {
            EXPECT_TRUE(std::regex_match(err, shape)) << err;
        }
    }
}

} // namespace
