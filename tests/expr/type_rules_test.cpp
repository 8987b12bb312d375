// The operator type rules for every pair of types 0-7, the row helpers and their panics, and
// is_number_or_date.
#include <gtest/gtest.h>

#include <cstring>

#include "engine/util/qstatus.h"
#include "expr/values/val_entry.h"
#include "expr/values/val_type_rules.h"

namespace {

// One row per left type 0-7, one character per right type 0-7: k keeps the left info, r copies
// the right one, t makes it Timestamp 19/0/8, x refuses with Q_INVEXPR.
struct Rule {
    const char* name;
    int (*apply)(FieldInfo*, const FieldInfo*);
    // The left type picks the string and the right type the character in it, so the position is
    // the type's number: in arith, 5/6 is t and 3/4 is r.
    const char* rows[8];
};

// Type 0 is refused on either side, and so is type 1 against itself. compare differs from arith in
// just three cells, 1/2, 2/1 and 2/2, which all involve type 2.
const Rule kRules[] = {
    {"arith",
     arith_type_info,
     {"xxxxxxxx", "xxxrrrrr", "xxxxxxxx", "xkxkrkkk", "xkxkkkkk", "xkxrrktr", "xkxrrtkr", "xkxrrkkk"}},
    {"compare",
     compare_type_info,
     {"xxxxxxxx", "xxrrrrrr", "xkkxxxxx", "xkxkrkkk", "xkxkkkkk", "xkxrrktr", "xkxrrtkr", "xkxrrkkk"}},
    {"logical",
     logical_type_info,
     {"xxxxxxxx", "xxxrxxxx", "xxxxxxxx", "xkxkxxxx", "xxxxxxxx", "xxxxxxxx", "xxxxxxxx", "xxxxxxxx"}},
    {"cat",
     cat_type_info,
     {"xxxxxxxx", "xxrxxxxx", "xkkxxxxx", "xxxxxxxx", "xxxxxxxx", "xxxxxxxx", "xxxxxxxx", "xxxxxxxx"}},
};

// The type comes in as an int so that the loops can count through it.
FieldInfo described(int type, int display, int scale, int storage, const char* name) {
    FieldInfo info;
    info.type = static_cast<FieldType>(type);
    info.display_width = display;
    info.scale = scale;
    info.storage_length = storage;
    info.name = name;
    return info;
}

// Tells from the left info after the call which rule was applied. It relies on the callers'
// values: the left info has width 99 and the name "left", the right one other numbers and the name
// "right", so a copied field can't be mistaken for a kept one.
void expect_cell(char cell, int rc, const FieldInfo& after, int left_type, const FieldInfo& right) {
    switch (cell) {
    case 'k':
        EXPECT_EQ(rc, 0);
        EXPECT_EQ(after.type, left_type);
        EXPECT_EQ(after.display_width, 99);
        EXPECT_STREQ(after.name, "left");
        break;
    case 'r':
        EXPECT_EQ(rc, 0);
        EXPECT_EQ(after.type, right.type);
        EXPECT_EQ(after.display_width, right.display_width);
        EXPECT_EQ(after.scale, right.scale);
        EXPECT_EQ(after.storage_length, right.storage_length);
        // The name comes along with the numbers, so r replaces the left description as a whole.
        EXPECT_STREQ(after.name, "right");
        break;
    case 't':
        EXPECT_EQ(rc, 0);
        EXPECT_EQ(after.type, FldType_Timestamp);
        EXPECT_EQ(after.display_width, 19);
        EXPECT_EQ(after.scale, 0);
        EXPECT_EQ(after.storage_length, 8);
        // Unlike r, t rewrites type, width, scale and storage but leaves the left name in place.
        EXPECT_STREQ(after.name, "left");
        break;
    default:
        EXPECT_EQ(rc, Q_INVEXPR);
        // A refusal must leave the left info as it was, so a caller can still use it after the
        // error.
        EXPECT_EQ(after.type, left_type);
        EXPECT_EQ(after.display_width, 99);
    }
}

TEST(TypeRules, EveryPairOfTypes) {
    for (const Rule& rule : kRules) {
        for (int l = 0; l < 8; l++) {
            for (int r = 0; r < 8; r++) {
                SCOPED_TRACE(std::string(rule.name) + " " + std::to_string(l) + "/" + std::to_string(r));
                // Built anew for each cell, because the rule writes its answer into the left info.
                FieldInfo left = described(l, 99, 9, 77, "left");
                FieldInfo right = described(r, 5, 1, 3, "right");
                // expect_cell takes left by reference, so it sees the info after apply whatever
                // order the arguments are evaluated in. Taken by value, it could be copied before
                // the rule had run.
                expect_cell(rule.rows[l][r], rule.apply(&left, &right), left, l, right);
            }
        }
    }
}

TEST(TypeRules, RowHelpersAnswerTheirRows) {
    struct Row {
        int (*apply)(FieldInfo*, const FieldInfo*);
        // The type the helper stands for, which is also its row in the table.
        int left;
    } rows[] = {{date_type_info, FldType_Date},
                {time_type_info, FldType_Time},
                {timestamp_type_info, FldType_Timestamp},
                {int_type_info, FldType_Int}};
    for (const Row& row : rows) {
        for (int r = 0; r < 8; r++) {
            SCOPED_TRACE(std::to_string(row.left) + "/" + std::to_string(r));
            FieldInfo left = described(row.left, 99, 9, 77, "left");
            FieldInfo right = described(r, 5, 1, 3, "right");
            // kRules[0] has to stay the arith table: the helpers are held to its rows, for example
            // int_type_info to row 3, "xkxkrkkk".
            expect_cell(kRules[0].rows[row.left][r], row.apply(&left, &right), left, row.left, right);
        }
    }
}

// A helper covers one left type and panics on another, so the type has to be settled before the
// call. The general rules accept any of the types 0-7 but no null info on either side.
TEST(TypeRulesDeathTest, RowHelpersAndNullInfosPanic) {
    FieldInfo i = described(FldType_Int, 11, 0, 4, "x");
    FieldInfo d = described(FldType_Date, 10, 0, 8, "x");
    EXPECT_DEATH(date_type_info(&i, &d), "panic: linfo->type == FldType_Date");
    EXPECT_DEATH(time_type_info(&i, &d), "panic: linfo->type == FldType_Time");
    EXPECT_DEATH(timestamp_type_info(&i, &d), "panic: linfo->type == FldType_Timestamp");
    // The arguments are swapped here, as the Int helper needs a left info that is not Int.
    EXPECT_DEATH(int_type_info(&d, &i), "panic: linfo->type == FldType_Int");
    EXPECT_DEATH(arith_type_info(nullptr, &i), "panic: linfo");
    EXPECT_DEATH(compare_type_info(&i, nullptr), "panic: rinfo");
    EXPECT_DEATH(logical_type_info(nullptr, &i), "panic: linfo");
    EXPECT_DEATH(cat_type_info(&i, nullptr), "panic: rinfo");
}

TEST(TypeRules, NumberOrDate) {
    struct Case {
        FieldType type;
        // date is a narrower answer than the result: Int and Double give true with date false.
        bool answer, date;
    } cases[] = {{FldType_Invalid, false, false}, {FldType_Param, false, false},
                 {FldType_String, false, false},  {FldType_Int, true, false},
                 {FldType_Double, true, false},   {FldType_Date, true, true},
                 {FldType_Time, true, true},      {FldType_Timestamp, true, true}};
    for (const Case& c : cases) {
        FieldInfo info;
        info.type = c.type;
        // Starts as the opposite of what is wanted, so a call that leaves it unset fails, for the
        // types answered with false as well.
        bool date = !c.date;
        EXPECT_EQ(is_number_or_date(&info, &date), c.answer) << c.type;
        EXPECT_EQ(date, c.date) << c.type;
        // The date answer is optional: a null pointer is allowed and doesn't change the result.
        EXPECT_EQ(is_number_or_date(&info, nullptr), c.answer);
    }
}

} // namespace
