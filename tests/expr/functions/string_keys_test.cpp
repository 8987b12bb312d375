// Index keys offered through the string functions: case-folded keys, prefixes of constant
// counts, nesting in either order, and every shape that offers nothing.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "engine/util/qstatus.h"
#include "expr/field_value.h"
#include "expr/functions/string_scalar.h"
#include "expr/functions/string_slots.h"
#include "expr/harness/literal.h"
#include "expr/optim/occ_columns.h"
#include "expr/optim_key.h"
#include "expr/values/val_setup.h"

namespace {

using expr_test::literal_value;

// The key column: a string column of FROM entry 1.
ExprPtr col() {
    // Offers relies on both values: KeyName() must give "name", and a request for entry 1 may
    // succeed while one for entry 2 must not. A call makes a new node, so LEFT(col, col) holds two
    // separate column nodes.
    return std::make_unique<FIELD_LINK>(expr_test::occ_column("name", FldType_String, 1, 0), Expr_FIELD_LINK);
}

// Takes literal syntax, so a string needs its own quotes: "3" is a number here and "'3'" is a
// string, which the count of LEFT refuses.
ExprPtr lit(const char* text) {
    return literal_value(text);
}

// Wraps operand in any function class whose one operand sits in expr. The table also uses it for
// RTRIM and STRLEN, which fold nothing and must offer no key.
template <class T> ExprPtr fold(ExprPtr operand) {
    auto node = std::make_unique<T>();
    node->expr = std::move(operand);
    return node;
}

// The string goes into expr and the count into parameter slot 0, so slots number only what follows
// the string.
ExprPtr left(ExprPtr operand, ExprPtr n) {
    auto node = std::make_unique<EXPR_SCALAR_LEFT>();
    node->expr = std::move(operand);
    node->SetParam(0, std::move(n));
    return node;
}

// Slot 0 is the start and slot 1 the count; swapping them would turn SUBSTRING(col, 1, 3) into a
// start of 3, which is no prefix.
ExprPtr substring(ExprPtr operand, ExprPtr start, ExprPtr n) {
    auto node = std::make_unique<EXPR_SCALAR_SUBSTR>();
    node->expr = std::move(operand);
    node->SetParam(0, std::move(start));
    node->SetParam(1, std::move(n));
    return node;
}

// With nullptr nothing is assigned to bound, which gives the unbound case: its count is unknown,
// so no prefix length can be offered.
ExprPtr placeholder(const char* bound) {
    ValPtr p;
    SetupPARAM_VAL(&p);
    auto* param = static_cast<PARAM_VAL_ENTRY*>(p.get());
    param->SetParamNo(1);
    if (bound != nullptr)
        literal_value(bound)->AssignTo(&param->bound, FldType_Invalid);
    return p;
}

// flags and prefix_len are compared only when offered is true; the zeros in the refusing rows are
// fillers. make builds the tree inside the loop, under that case's trace.
struct Case {
    const char* what;
    std::function<ExprPtr()> make;
    bool offered;
    int32_t flags;
    int32_t prefix_len;
};

TEST(StringKeys, Offers) {
    // Folding alone gives 0x12 with length -1, a prefix alone 0x0A with its count, and both
    // together 0x1A, which is 0x12 | 0x0A. Nested prefixes keep the smaller count whichever is
    // outside: 5 then 3 and 3 then 5 both give 3. A fractional count is cut, so 2.9 gives 2.
    const Case cases[] = {
        {"UCASE(col)", [] { return fold<EXPR_SCALAR_UCASE>(col()); }, true, 0x12, -1},
        {"LCASE(col)", [] { return fold<EXPR_SCALAR_LCASE>(col()); }, true, 0x12, -1},
        {"LEFT(col, 3)", [] { return left(col(), lit("3")); }, true, 0x0A, 3},
        {"LEFT(col, 2.9)", [] { return left(col(), lit("2.9")); }, true, 0x0A, 2},
        {"SUBSTRING(col, 1, 3)", [] { return substring(col(), lit("1"), lit("3")); }, true, 0x0A, 3},
        {"UCASE(LEFT(col, 3))", [] { return fold<EXPR_SCALAR_UCASE>(left(col(), lit("3"))); }, true, 0x1A, 3},
        {"LEFT(UCASE(col), 3)", [] { return left(fold<EXPR_SCALAR_UCASE>(col()), lit("3")); }, true, 0x1A, 3},
        {"LEFT(LEFT(col, 5), 3)", [] { return left(left(col(), lit("5")), lit("3")); }, true, 0x0A, 3},
        {"LEFT(LEFT(col, 3), 5)", [] { return left(left(col(), lit("3")), lit("5")); }, true, 0x0A, 3},
        {"SUBSTRING(LEFT(col, 5), 1, 2)", [] { return substring(left(col(), lit("5")), lit("1"), lit("2")); },
         true, 0x0A, 2},
        {"LEFT(col, ?) bound to 4", [] { return left(col(), placeholder("4")); }, true, 0x0A, 4},
        {"LEFT(col, ?) unbound", [] { return left(col(), placeholder(nullptr)); }, false, 0, 0},
        {"SUBSTRING(col, 2, 3)", [] { return substring(col(), lit("2"), lit("3")); }, false, 0, 0},
        {"SUBSTRING(col, 1, 0)", [] { return substring(col(), lit("1"), lit("0")); }, false, 0, 0},
        {"LEFT(col, 0)", [] { return left(col(), lit("0")); }, false, 0, 0},
        {"LEFT(col, -1)", [] { return left(col(), lit("-1")); }, false, 0, 0},
        {"LEFT(col, '3')", [] { return left(col(), lit("'3'")); }, false, 0, 0},
        {"LEFT(col, col)", [] { return left(col(), col()); }, false, 0, 0},
        {"LEFT('abc', 3)", [] { return left(lit("'abc'"), lit("3")); }, false, 0, 0},
        {"UCASE('abc')", [] { return fold<EXPR_SCALAR_UCASE>(lit("'abc'")); }, false, 0, 0},
        {"RTRIM(col)", [] { return fold<EXPR_SCALAR_RTRIM>(col()); }, false, 0, 0},
        {"LENGTH(col)", [] { return fold<EXPR_SCALAR_STRLEN>(col()); }, false, 0, 0},
        {"RIGHT(col, 3)",
         [] {
             // RIGHT takes its count in slot 0 like LEFT, but it fixes the end of the value and
             // not its start, so it yields no prefix.
             auto node = std::make_unique<EXPR_SCALAR_RIGHT>();
             node->expr = col();
             node->SetParam(0, lit("3"));
             return ExprPtr(std::move(node));
         },
         false, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ExprPtr e = c.make();
        OptimKeyInfo key;
        // q_status is shared by the cases; cleared here so that the check after the request sees
        // only what this request set.
        q_status = 0;
        bool offered = e->GetKeyInfo(&key, IdxHdl{1});
        EXPECT_EQ(offered, c.offered);
        // Offering nothing is no failure: the statement goes on without the key.
        EXPECT_EQ(q_status, 0);
        if (offered) {
            ASSERT_NE(key.field, nullptr);
            EXPECT_STREQ(key.KeyName(), "name");
            EXPECT_EQ(key.flags, c.flags);
            EXPECT_EQ(key.prefix_len, c.prefix_len);
        }
        // Asked of the same tree with a fresh key. Even the cases that offer a key must refuse
        // here, because their column belongs to entry 1.
        OptimKeyInfo other;
        EXPECT_FALSE(e->GetKeyInfo(&other, IdxHdl{2})) << "another FROM entry";
    }
}

} // namespace
