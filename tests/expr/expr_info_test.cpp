// EXPR::Info and EXPR::SetInfo: the derived type with a forced type applied, over node kinds
// that accept a forced type or not, forced types, sizes and given infos.
#include <gtest/gtest.h>

#include <cstring>

#include "engine/util/qstatus.h"
#include "expr/expr.h"
#include "expr/values/val_entry.h"
#include "expr/values/val_setup.h"

namespace {

// A leaf whose natural type is given by the test; accepts says whether it produces a value.
class InfoNode : public EXPR {
  public:
    // The expression code is only a filler for the base class; the tests depend on the four type
    // fields and on accepts.
    InfoNode(FieldType type, int display, int scale, int storage, bool accepts)
        : EXPR(Expr_BINARY_ADD), accepts(accepts) {
        derived.type = type;
        derived.display_width = display;
        derived.scale = scale;
        derived.storage_length = storage;
    }
    // SetInfo depends on this answer when it has to force a type that differs from the one in the
    // given info.
    bool AcceptsResultType() override { return accepts; }
    int Copy(ExprPtr*, uint32_t) override { return 0; }
    void Reset(ParamSource*) override {}
    int Eval() override { return 0; }
    VAL_ENTRY* Result() override { return nullptr; }
    // Supplies the natural type without fail, so an error from Info in the table test comes from
    // applying the forced type and not from the derivation.
    int DeriveInfo(FieldInfo* info) override {
        *info = derived;
        return 0;
    }
    void Dump(char*, int*) override {}

    FieldInfo derived;
    bool accepts;
};

// Holds the four FieldInfo fields the tests compare, so that a table row can state them in one
// brace list and one EXPECT_EQ can check them together.
struct Shape {
    FieldType type;
    int display, scale, storage;
};

bool operator==(const Shape& a, const Shape& b) {
    return a.type == b.type && a.display == b.display && a.scale == b.scale && a.storage == b.storage;
}

// gtest finds this operator and prints both shapes when a comparison fails.
std::ostream& operator<<(std::ostream& os, const Shape& s) {
    return os << "{" << s.type << " " << s.display << "/" << s.scale << "/" << s.storage << "}";
}

Shape shape(const FieldInfo& i) {
    return {i.type, i.display_width, i.scale, i.storage_length};
}

struct InfoCase {
    const char* name;
    Shape derived;
    FieldType forced; // forced through SetInfo without an info
    int size;
    int status;
    Shape want;
};

// A forced string takes its size as storage and shows one character less: 21 gives 20, 1 gives 0,
// and 0 stays 0 instead of going negative. A forced type equal to the derived one keeps the node's
// own width, as Int with 5 does, but a string still takes the forced size.
const InfoCase kInfoCases[] = {
    {"no_forced_type_keeps_derivation",
     {FldType_Double, 16, 2, 8},
     FldType_Invalid,
     0,
     0,
     {FldType_Double, 16, 2, 8}},
    {"int_over_double", {FldType_Double, 16, 2, 8}, FldType_Int, 0, 0, {FldType_Int, 11, 0, 4}},
    {"double_over_int", {FldType_Int, 11, 0, 4}, FldType_Double, 0, 0, {FldType_Double, 16, 2, 8}},
    {"date_over_int", {FldType_Int, 11, 0, 4}, FldType_Date, 0, 0, {FldType_Date, 10, 0, 8}},
    {"time_over_timestamp", {FldType_Timestamp, 19, 0, 8}, FldType_Time, 0, 0, {FldType_Time, 8, 0, 8}},
    {"timestamp_over_date", {FldType_Date, 10, 0, 8}, FldType_Timestamp, 0, 0, {FldType_Timestamp, 19, 0, 8}},
    {"same_type_keeps_own_shape", {FldType_Int, 5, 0, 4}, FldType_Int, 0, 0, {FldType_Int, 5, 0, 4}},
    {"string_size_is_storage", {FldType_Int, 11, 0, 4}, FldType_String, 21, 0, {FldType_String, 20, 0, 21}},
    {"string_over_string", {FldType_String, 3, 0, 4}, FldType_String, 21, 0, {FldType_String, 20, 0, 21}},
    {"string_size_one", {FldType_Int, 11, 0, 4}, FldType_String, 1, 0, {FldType_String, 0, 0, 1}},
    {"string_size_zero", {FldType_Int, 11, 0, 4}, FldType_String, 0, 0, {FldType_String, 0, 0, 0}},
    {"string_cannot_take_int",
     {FldType_String, 3, 0, 4},
     FldType_Int,
     0,
     Q_INVEXPR,
     {FldType_String, 3, 0, 4}},
    {"string_cannot_take_date",
     {FldType_String, 3, 0, 4},
     FldType_Date,
     0,
     Q_INVEXPR,
     {FldType_String, 3, 0, 4}},
};

TEST(ExprInfo, ForcedTypeOverDerivation) {
    for (const InfoCase& c : kInfoCases) {
        SCOPED_TRACE(c.name);
        InfoNode node(c.derived.type, c.derived.display, c.derived.scale, c.derived.storage, true);
        // FldType_Invalid marks the row that forces nothing, so SetInfo is skipped for it.
        if (c.forced != FldType_Invalid) {
            ASSERT_TRUE(node.SetInfo(c.forced, c.size, nullptr));
        }
        FieldInfo info;
        q_info[0] = '\0';
        EXPECT_EQ(node.Info(&info), c.status);
        // Also checked for the failing rows: Info then leaves the derived string shape in place
        // and does not half apply the forced type.
        EXPECT_EQ(shape(info), c.want);
        if (c.status != 0) {
            EXPECT_STREQ(q_info, "string value cannot take the forced type");
            EXPECT_EQ(q_status, c.status);
        }
    }
}

// A plain VAL_ENTRY cannot derive a type. Forcing Int does not hide that, as Info derives first
// and returns that error with its own text.
TEST(ExprInfo, FailingDerivationIsHandedUp) {
    VAL_ENTRY plain;
    ASSERT_TRUE(plain.SetInfo(FldType_Int, 0, nullptr));
    FieldInfo info;
    EXPECT_EQ(plain.Info(&info), Q_INVEXPR);
    EXPECT_STREQ(q_info, "invalid type");
}

// SetInfo can act in two places, so each row states both: want_info is the caller's info
// afterwards, and want_forced with want_size is what the node has stored.
struct SetInfoCase {
    const char* name;
    bool accepts;
    bool with_info;
    Shape given;
    FieldType type;
    int size;
    bool answer;
    Shape want_info;
    FieldType want_forced;
    int want_size;
};

const Shape kNoInfo = {FldType_Invalid, 0, 0, 0};

// Forcing is needed only where the types differ. A string on a string info just resizes the info,
// and an equal type changes nothing, so even a refusing node answers true to both. A refusal
// leaves info and node as they were. An int over a string info is refused even by a node that
// accepts forced types.
const SetInfoCase kSetInfoCases[] = {
    {"string_same_storage",
     true,
     true,
     {FldType_String, 20, 0, 21},
     FldType_String,
     21,
     true,
     {FldType_String, 20, 0, 21},
     FldType_Invalid,
     0},
    {"string_other_storage_adjusts_info_only",
     true,
     true,
     {FldType_String, 30, 0, 31},
     FldType_String,
     21,
     true,
     {FldType_String, 20, 0, 21},
     FldType_Invalid,
     0},
    {"string_on_string_info_of_refusing_node",
     false,
     true,
     {FldType_String, 30, 0, 31},
     FldType_String,
     21,
     true,
     {FldType_String, 20, 0, 21},
     FldType_Invalid,
     0},
    {"string_size_zero_on_string_info",
     true,
     true,
     {FldType_String, 4, 0, 5},
     FldType_String,
     0,
     true,
     {FldType_String, 0, 0, 0},
     FldType_Invalid,
     0},
    {"string_over_int_info",
     true,
     true,
     {FldType_Int, 11, 0, 4},
     FldType_String,
     21,
     true,
     {FldType_String, 20, 0, 21},
     FldType_String,
     21},
    {"string_over_int_info_refused",
     false,
     true,
     {FldType_Int, 11, 0, 4},
     FldType_String,
     21,
     false,
     {FldType_Int, 11, 0, 4},
     FldType_Invalid,
     0},
    {"string_without_info", true, false, kNoInfo, FldType_String, 21, true, kNoInfo, FldType_String, 21},
    {"without_info_refused", false, false, kNoInfo, FldType_String, 21, false, kNoInfo, FldType_Invalid, 0},
    {"date_on_comparison_refused",
     false,
     true,
     {FldType_Int, 11, 0, 4},
     FldType_Date,
     0,
     false,
     {FldType_Int, 11, 0, 4},
     FldType_Invalid,
     0},
    {"date_over_int_info",
     true,
     true,
     {FldType_Int, 11, 0, 4},
     FldType_Date,
     0,
     true,
     {FldType_Date, 10, 0, 8},
     FldType_Date,
     0},
    {"same_type_info_forces_nothing",
     true,
     true,
     {FldType_Int, 7, 0, 4},
     FldType_Int,
     0,
     true,
     {FldType_Int, 7, 0, 4},
     FldType_Invalid,
     0},
    {"same_type_info_on_refusing_node",
     false,
     true,
     {FldType_Int, 7, 0, 4},
     FldType_Int,
     0,
     true,
     {FldType_Int, 7, 0, 4},
     FldType_Invalid,
     0},
    {"int_over_string_info_refused",
     true,
     true,
     {FldType_String, 4, 0, 5},
     FldType_Int,
     0,
     false,
     {FldType_String, 4, 0, 5},
     FldType_Invalid,
     0},
    {"timestamp_without_info", true, false, kNoInfo, FldType_Timestamp, 9, true, kNoInfo, FldType_Timestamp,
     9},
    {"double_over_time_info",
     true,
     true,
     {FldType_Time, 8, 0, 8},
     FldType_Double,
     0,
     true,
     {FldType_Double, 16, 2, 8},
     FldType_Double,
     0},
};

TEST(ExprSetInfo, ForcesOnceAndAdjustsTheInfo) {
    for (const SetInfoCase& c : kSetInfoCases) {
        SCOPED_TRACE(c.name);
        // The node derives Int in every row while the given info varies, so the answers show that
        // SetInfo goes by the info passed in and not by the node's own derivation.
        InfoNode node(FldType_Int, 11, 0, 4, c.accepts);
        FieldInfo info;
        info.type = c.given.type;
        info.display_width = c.given.display;
        info.scale = c.given.scale;
        info.storage_length = c.given.storage;
        EXPECT_EQ(node.SetInfo(c.type, c.size, c.with_info ? &info : nullptr), c.answer);
        EXPECT_EQ(shape(info), c.want_info);
        EXPECT_EQ(node.meta.info_type, c.want_forced);
        EXPECT_EQ(node.meta.info_size, c.want_size);
    }
}

// The shape is worked out twice, once by SetInfo in the caller's info and once by Info from the
// stored type and size. Both must come to width 20 and storage 21, or two callers would see
// different shapes for one node.
TEST(ExprSetInfo, ForcedStringIsReportedWithTheSameSizeConvention) {
    InfoNode node(FldType_Int, 11, 0, 4, true);
    FieldInfo given;
    set_int_info(&given);
    ASSERT_TRUE(node.SetInfo(FldType_String, 21, &given));
    FieldInfo later;
    ASSERT_EQ(node.Info(&later), 0);
    EXPECT_EQ(shape(later), shape(given));
}

TEST(ExprSetInfoDeathTest, BrokenInvariantsPanic) {
    InfoNode node(FldType_Int, 11, 0, 4, true);
    // The first forced type has to succeed in the test process itself, as the next line relies on
    // it: a type may be forced only once, and a second attempt panics even if the node would
    // accept it.
    ASSERT_TRUE(node.SetInfo(FldType_Double, 0, nullptr));
    EXPECT_DEATH(node.SetInfo(FldType_Int, 0, nullptr),
                 "panic: \\(FieldType\\)meta.info_type == FldType_Invalid");
    InfoNode other(FldType_Int, 11, 0, 4, true);
    EXPECT_DEATH(other.SetInfo(FldType_Param, 0, nullptr), "panic: EXPR::SetInfo invalid type");
    // Written directly into meta, since the value has to reach Info without passing through
    // SetInfo, which has a type check of its own.
    other.meta.info_type = 9;
    FieldInfo info;
    EXPECT_DEATH(other.Info(&info), "panic: EXPR::Info invalid type");
}

TEST(ExprSetupResult, CreatesTheDescribedNullValueThroughResultAddr) {
    class Holder : public InfoNode {
      public:
        Holder() : InfoNode(FldType_Int, 11, 0, 4, true) {}
        // SetupResult stores the new value through this address, so a node that keeps a result has
        // to override it; the version in EXPR panics.
        ValPtr* ResultAddr() override { return &result; }
    } node;
    FieldInfo info;
    info.type = FldType_String;
    // The display width becomes the width of the string value, 12 here, and the value starts as
    // null.
    info.display_width = 12;
    ASSERT_EQ(node.SetupResult(&info), 0);
    ASSERT_NE(node.result, nullptr);
    EXPECT_EQ(node.result->ValType(), FldType_String);
    EXPECT_TRUE(node.result->Null());
    EXPECT_EQ(static_cast<STRING_VAL_ENTRY*>(node.result.get())->width, 12u);
}

TEST(ExprSetupResultDeathTest, NodeWithoutResultMemberPanics) {
    InfoNode node(FldType_Int, 11, 0, 4, true);
    FieldInfo info;
    set_int_info(&info);
    EXPECT_DEATH(node.SetupResult(&info), "panic: EXPR::ResultAddr\\(\\) base class method not implemented");
    VAL_ENTRY value;
    // SetValue asks for the result address as well, so a bare VAL_ENTRY, which does not provide
    // one, panics in the same way.
    EXPECT_DEATH(value.SetValue(1), "panic: EXPR::ResultAddr\\(\\) base class method not implemented");
}

} // namespace
