// Data files: element encodings by item type, record lines with escapes and arrays, loading
// files in master-then-detail order with free slots, refusals with file and line, and a bounded
// fuzz loop over record lines.
#include <cstring>
#include <random>

#include "store_test_util.h"
#include "support/temp_dir.h"

namespace {

// One row of the encoding table. The item size comes from the parsed declaration, so a row gives
// no length of its own; the length of hex checks it.
struct EncodeCase {
    const char* decl; // item declaration as the schema language writes it
    const char* text;
    const char* hex; // expected bytes (host byte order is little-endian on our targets), or null: refused
};

// Two lowercase digits per byte, high half first, in memory order. Expected strings must be
// lowercase too, since they are compared as text.
std::string to_hex(const uint8_t* p, size_t n) {
    static const char* digits = "0123456789abcdef";
    std::string s;
    for (size_t i = 0; i < n; ++i) {
        s += digits[p[i] >> 4];
        s += digits[p[i] & 15];
    }
    return s;
}

} // namespace

TEST(StoreDataLoad, ElementEncodings) {
    // Scaled values are stored as whole numbers: 1.5 at scale 2 becomes 150, or 0x96, hence
    // 96000000, while 1.555 has a digit too many and is refused. Dates become day counts:
    // 2000-01-01 is 10227 days after day 1, so 10228, or 0x27f4, hence f4270000. Days before 1972
    // run on through 0 to negative numbers.
    const EncodeCase cases[] = {
        {"X4", "ab", "61622020"},
        {"X2", "abc", nullptr},
        {"U3", "aZ", "415a20"},
        {"B3", "0aFF", "0aff00"},
        {"B2", "0g", nullptr},
        {"B1", "abc", nullptr},
        {"I1", "-2", "feff"},
        {"I1", "32767", "ff7f"},
        {"I1", "32768", nullptr},
        {"I1", "-32768", "0080"},
        {"I2", "", "00000000"},
        {"I2 scale 2", "1.5", "96000000"},
        {"I2 scale 2", "1.555", nullptr},
        {"K1", "65535", "ffff"},
        {"K1", "-1", nullptr},
        {"I4", "-1", "ffffffffffffffff"},
        {"E2", "1.5", "0000c03f"},
        {"E4", "-2", "00000000000000c0"},
        {"E2", "x", nullptr},
        {"P4", "123", "123c"},
        {"P6", "-123", "00123d"},
        {"P6 scale 2", "12.3", "01230c"},
        {"P4", "1000", nullptr},
        {"Z4", "42", "30303432"},
        {"Z4", "-1", nullptr},
        {"Z2 scale 1", "9.9", "3939"},
        {"I2", "12a", nullptr},
        {"I2", "-", nullptr},
        // Dates in date items: the day number, 1972-01-01 being 1; plain numbers stay numbers.
        {"I2 date", "1972-01-01", "01000000"},
        {"I2 date", "2000-01-01", "f4270000"},
        {"I2 date", "2024-02-29", "6d4a0000"},
        {"I2 date", "1971-12-31", "00000000"},
        {"I2 date", "1971-12-30", "ffffffff"},
        {"I2 date", "20240108", "ecd63401"},
        {"I2 date", "2023-02-29", nullptr},
        {"I2 date", "2024-13-01", nullptr},
        {"Z8 date", "2024-01-08", "3030303139303031"},
        {"Z8 date", "1960-01-01", nullptr}, // zoned items hold no sign
        {"I2", "2024-01-08", nullptr},      // only date items read dates
    };
    for (const EncodeCase& c : cases) {
        ZvSchema schema;
        std::string err;
        // The smallest schema that can carry the declaration: one manual set whose sole item V is
        // also its key. A declaration that does not parse stops the test here, so it can't pass
        // for a refused value.
        ASSERT_TRUE(zvdb_parse_schema(std::string("item V ") + c.decl + "\nset S manual\n items V\n key V\n",
                                      "t", schema, err))
            << c.decl << ": " << err;
        const ZvItem& it = schema.items[0];
        // Prefilled with 0xEE so that a byte the encoder leaves unwritten shows up as "ee" in the
        // comparison; in a zeroed buffer it could pass for a correct leading zero or an empty
        // value.
        std::vector<uint8_t> out(static_cast<size_t>(it.size), 0xEE);
        const bool ok = zv_encode_element(it, c.text, out.data(), err);
        EXPECT_EQ(ok, c.hex != nullptr) << c.decl << " \"" << c.text << "\"";
        if (ok && c.hex) {
            EXPECT_EQ(to_hex(out.data(), out.size()), c.hex) << c.decl << " \"" << c.text << "\"";
        } else if (!ok) {
            // A refusal has to explain itself. The string is new for each row, so text left from
            // an earlier row can't satisfy this.
            EXPECT_FALSE(err.empty());
        }
    }
}

TEST_F(StoreFixture, RecordLinesSplitItemsArraysAndEscapes) {
    ZvSchema s;
    std::string err;
    // Uses a schema of its own instead of the fixture's: A takes 3 bytes and N three 2-byte
    // integers, so each accepted line must give 9 bytes.
    ASSERT_TRUE(zvdb_parse_schema("item A X3\nitem N 3I1\nset S detail\n items A N\n", "t", s, err)) << err;
    struct Case {
        const char* line;
        const char* hex;
    };
    // An escaped separator is data: a\|b fills all three bytes of A as 61 7c 62. Missing elements
    // take the empty value: in the second row A is padded with a blank (20), and -1 gives ffff
    // followed by two zero elements.
    const Case cases[] = {
        {"a\\|b|1,2,3", "617c62010002000300"},
        {"a\\,|-1", "612c20ffff00000000"},
        {"", "202020000000000000"},
        {"x|1,2,3,4", nullptr}, // too many elements
        {"x|1|2", nullptr},     // too many fields
        {"x\\", nullptr},       // backslash at the end
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> r;
        const bool ok = zv_encode_record(s, 0, c.line, r, err);
        EXPECT_EQ(ok, c.hex != nullptr) << c.line;
        if (ok && c.hex) {
            EXPECT_EQ(to_hex(r.data(), r.size()), c.hex) << c.line;
        }
    }
}

TEST_F(StoreFixture, LoadsFilesMastersFirstWithFreeSlots) {
    vrex_test::TempDir dir("store");
    // The detail file sorts before its master's by name: loading must still take masters first.
    dir.write("ORDERS.data", "# orders\n1|A1|2|1|one\n-\n2|A1|1|1|two\n");
    // Blank lines take no record number, but a "-" line does: A1 is 1, the first "-" is 2, B2 is 3
    // and the last "-" is 4.
    dir.write("CUSTOMERS.data", "A1|Ann\n\n-\nB2|Bob\n-\n");
    std::string err;
    ASSERT_TRUE(zv_load_data(dir.path(), schema, *store, err)) << err;
    EXPECT_EQ(store->live_records(kCustomers), 2u);
    EXPECT_EQ(directed(kCustomers, 3), 0);
    EXPECT_EQ(directed(kCustomers, 2), IDB_NO_ENTRY);
    EXPECT_EQ(directed(kOrders, 3), 0);
    // No file was given for ORDNOS; its two records come from the order numbers 1 and 2 of the
    // loaded details.
    EXPECT_EQ(store->live_records(kOrdNos), 2u);
    // Makes A1's chain the current one for ORDERS, which the chain walk below depends on. The key
    // is padded to the full 4 bytes of CUST.
    ASSERT_EQ(key_read("A1  "), 0);
    // The path sorts by DAY: record 3 has day 1 and record 1 has day 2, so the chain order is the
    // reverse of the file order.
    EXPECT_EQ(walk(kOrders, ZV_GET_CHAIN_FWD), (std::vector<uint32_t>{3, 1}));
    // Free slots of the file are taken in file order by later puts.
    EXPECT_EQ(put_ok(kCustomers, "C3"), 2u);
    // A "-" on the last line still reserves its slot, although no record follows it.
    EXPECT_EQ(put_ok(kCustomers, "D4"), 4u);
}

TEST_F(StoreFixture, LoadRefusalsNameFileAndLine) {
    struct Case {
        const char* file;
        const char* text;
        const char* where;
    };
    const Case cases[] = {
        {"CUSTOMERS.data", "A1\nA1\n", "CUSTOMERS.data:2: refused with condition 43"},
        {"ORDERS.data", "\n1|ZZ|1|1|x\n", "ORDERS.data:2: refused with condition 17"},
        {"CUSTOMERS.data", "toolong|x\n", "CUSTOMERS.data:1: item CUST"},
        {"ORDNOS.data", "1\n", "ORDNOS.data: automatic master"},
    };
    for (const Case& c : cases) {
        vrex_test::TempDir dir("store");
        dir.write(c.file, c.text);
        // A new store and directory for each case, so that records loaded before a refusal can't
        // affect the next one.
        ZvStore fresh(schema);
        std::string err;
        EXPECT_FALSE(zv_load_data(dir.path(), schema, fresh, err)) << c.file;
        // Looks for a part of the message, leaving the text around it free to change.
        EXPECT_NE(err.find(c.where), std::string::npos) << err;
    }
}

TEST_F(StoreFixture, FuzzedRecordLinesNeverOverrun) {
    // The fixed seed gives the same lines on every run, so a failure can be repeated.
    std::mt19937 rng(7);
    // Weighted towards characters with a meaning in data lines: separators, signs, the decimal
    // point and the backslash. The draw below leaves out the array's closing zero byte.
    const char alphabet[] = "0123456789-+.,|\\abcXYZ \t";
    for (int i = 0; i < 3000; ++i) {
        std::string line;
        const int n = static_cast<int>(rng() % 60);
        for (int k = 0; k < n; ++k)
            line += alphabet[rng() % (sizeof alphabet - 1)];
        for (int set = 0; set < 3; ++set) {
            std::vector<uint8_t> r;
            std::string err;
            if (zv_encode_record(schema, set, line, r, err)) {
                // However short or odd the line, an accepted record must be filled to the set's
                // full length, because put is handed a bare pointer without a size.
                EXPECT_EQ(r.size(), static_cast<size_t>(schema.sets[set].record_length));
                uint32_t recno = 0;
                store->put(cur, set, r.data(), 0, recno); // any condition; must stay consistent
            } else {
                EXPECT_FALSE(err.empty());
            }
        }
    }
    // A new cursor has no position yet, so each serial walk starts at the first record, wherever
    // the puts left the other one.
    ZvCursor walker = store->new_cursor();
    for (int set = 0; set < 3; ++set) {
        uint32_t n = 0;
        ZvRead r;
        while (store->get(walker, set, ZV_GET_SERIAL_FWD, 0, nullptr, 0, r) == 0)
            ++n;
        // The walk visits the slots while live_records reports the store's own count; they differ
        // if a refused put left a partial change behind or the walk stopped early.
        EXPECT_EQ(n, store->live_records(set));
    }
}
