// Names of schema objects, type letters and the column descriptions of items.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "engine/image/item_field_info.h"
#include "engine/image/schema_names.h"
#include "engine/trace_capture.h"

namespace {

// Schema names pass through schema_name as blank-padded 16-byte fields, which this helper builds,
// and come back as names usable in the engine. The remaining tests map a type letter and size to a
// type code, and an item's type, size and flags to a FieldInfo. Apart from the trace test, they
// are tables of inputs and expected results run through one loop. The functions are called
// directly, with no database call in place.
std::string field(const char* name) {
    std::string f(name);
    // Short names are padded and longer ones would be cut. A 16-character name fills the field,
    // leaving no blank to mark its end.
    f.resize(16, ' ');
    return f;
}

TEST(SchemaNames, RulesPerKind) {
    // Hyphens become underscores for every kind. Items and tables then have other special
    // characters replaced too, and prior gets the name between the two steps: A-B*C turns into
    // A_B*C, then A_B_C. The kind Other stops after the first step, so IDX_1* keeps its star.
    struct Case {
        const char* in;
        SchemaNameKind kind;
        const char* name;
        const char* prior;
    } cases[] = {
        {"CUST-NO", SchemaNameKind::Item, "CUST_NO", ""},
        {"ORDER-LINES", SchemaNameKind::Table, "ORDER_LINES", ""},
        {"PRICE$", SchemaNameKind::Item, "PRICE_", "PRICE$"},
        {"A-B*C", SchemaNameKind::Table, "A_B_C", "A_B*C"},
        {"IDX-1*", SchemaNameKind::Other, "IDX_1*", ""},
        {"SIXTEENCHARSNAME", SchemaNameKind::Item, "SIXTEENCHARSNAME", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.in);
        // A leftover value shows that prior is emptied when the second step changes nothing.
        std::string prior = "stale";
        std::string f = field(c.in);
        EXPECT_EQ(schema_name(f.c_str(), c.kind, &prior), c.name);
        EXPECT_EQ(prior, c.prior);
    }
}

TEST(SchemaNames, RenamesAreTraced) {
    engine_test::TraceCapture trace("S2");
    std::string f = field("PRICE$");
    // The prior name may be null when the caller does not want it; the rename is traced all the
    // same.
    schema_name(f.c_str(), SchemaNameKind::Item, nullptr);
    f = field("SET#1");
    schema_name(f.c_str(), SchemaNameKind::Table, nullptr);
    f = field("PLAIN-NAME");
    schema_name(f.c_str(), SchemaNameKind::Table, nullptr);
    std::string t = trace.text();
    EXPECT_NE(t.find("Alias: Item PRICE$ as PRICE_"), std::string::npos) << t;
    EXPECT_NE(t.find("Alias: Table SET#1 as SET_1"), std::string::npos) << t;
    // Replacing a hyphen alone is not worth a trace line.
    EXPECT_EQ(t.find("PLAIN"), std::string::npos) << t;
}

TEST(SchemaNames, TypeLetters) {
    // The size matters as well as the letter: E with 4 or 8 bytes is a floating type, but with 6
    // bytes it falls back to the byte type B. Unknown letters give 0, and so does a lower-case x.
    struct Case {
        char letter;
        int size, code;
    } cases[] = {{'X', 10, ItemType_X}, {'U', 2, ItemType_U}, {'B', 3, ItemType_B}, {'I', 2, ItemType_I},
                 {'D', 4, ItemType_I},  {'K', 2, ItemType_K}, {'E', 4, ItemType_E}, {'L', 8, ItemType_E},
                 {'S', 4, ItemType_E},  {'E', 6, ItemType_B}, {'P', 4, ItemType_P}, {'Z', 8, ItemType_Z},
                 {'Q', 4, 0},           {'x', 4, 0}};
    for (const Case& c : cases)
        EXPECT_EQ(item_type_of_letter(c.letter, c.size), c.code) << c.letter << c.size;
}

TEST(ItemFieldInfo, PerTypeSizeAndFlags) {
    // Character items need one storage byte more than their size. Integers of 2 and 4 bytes are
    // held as int, and those of 6 or 8 bytes as double. Where the flags masked with 6 give 4, the
    // next hex digit sets the scale: 0x14 gives 0, 0x34 gives 2, and 0x04 with an empty digit
    // gives 2.
    struct Case {
        int type, size, flags;
        FieldType ft;
        int width, storage, scale, date_format, base;
    } cases[] = {
        {ItemType_X, 30, 0, FldType_String, 30, 31, 0, 0, 0},
        {ItemType_B, 6, 0x32, FldType_String, 6, 7, 0, 0, 0}, // character items ignore the flags
        {ItemType_I, 2, 0, FldType_Int, 6, 4, 0, 0, 0},
        {ItemType_K, 4, 0, FldType_Int, 11, 4, 0, 0, 0},
        {ItemType_I, 6, 0, FldType_Double, 16, 8, 0, 0, 0},
        {ItemType_I, 8, 0, FldType_Double, 16, 8, 0, 0, 0},
        {ItemType_E, 4, 0, FldType_Double, 11, 8, 2, 0, 0},
        {ItemType_E, 8, 0, FldType_Double, 16, 8, 2, 0, 0},
        {ItemType_P, 6, 0, FldType_Double, 13, 8, 0, 0, 0},
        {ItemType_Z, 8, 0, FldType_Double, 9, 8, 0, 0, 0},
        {ItemType_I, 4, 2, FldType_Date, 10, 8, 0, 1, 1972},
        {ItemType_Z, 8, 0x32, FldType_Date, 10, 8, 0, 1, 1972}, // mask 6 = 2: a date
        {ItemType_P, 12, 0x34, FldType_Double, 16, 8, 2, 0, 0}, // scale 2
        {ItemType_I, 4, 0x04, FldType_Double, 16, 8, 2, 0, 0},  // no scale bits: 2
        {ItemType_I, 4, 0x14, FldType_Double, 16, 8, 0, 0, 0},
    };
    for (const Case& c : cases) {
        // The cases have no names, so a failure is told apart by its inputs.
        SCOPED_TRACE("type " + std::to_string(c.type) + " size " + std::to_string(c.size) + " flags " +
                     std::to_string(c.flags));
        ItemDesc d;
        d.name = "COL";
        d.type = c.type;
        d.size = c.size;
        d.flags = c.flags;
        FieldInfo info;
        item_field_info(d, &info);
        EXPECT_EQ(info.type, c.ft);
        EXPECT_EQ(info.display_width, c.width);
        EXPECT_EQ(info.storage_length, c.storage);
        EXPECT_EQ(info.scale, c.scale);
        EXPECT_EQ(info.date_format, c.date_format);
        EXPECT_EQ(info.date_base_year, c.base);
        EXPECT_STREQ(info.name, "COL");
        EXPECT_EQ(info.heading, nullptr);
    }
}

} // namespace
