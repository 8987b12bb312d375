// The numeric functions: the case table numeric.txt for values and messages; here the declared
// descriptions, the texts with the first keyword, copies, RAND's sequence across nodes, and
// ROUND/TRUNCATE against the digit-by-digit factor for every n from -400 to 400.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "engine/trace_capture.h"
#include "engine/util/qstatus.h"
#include "expr/functions/num_funcs.h"
#include "expr/functions/num_rand.h"
#include "expr/harness/case_file.h"
#include "expr/harness/literal.h"
#include "expr/harness/tree_text.h"

namespace {

using expr_test::text_of;
using expr_test::tree;

TEST(NumericFunctions, Cases) {
    expr_test::run_case_file("numeric.txt");
}

// An empty text means that the text is not compared for the row. The other checks still run for
// it, as for "d#86400 SQRT".
struct TextCase {
    const char* expr;
    const char* text;
    FieldType type; // of the declared description
};

// The postfix word and the written keyword can differ: CEIL writes CEILING, BITAND writes BAND,
// and RAND1, the form with a seed, writes RAND like the form without one.
const TextCase kTextCases[] = {
    {"-5 ABS", "ABS(-5)", FldType_Double},
    {"1 ACOS", "ACOS(1)", FldType_Double},
    {"1 ASIN", "ASIN(1)", FldType_Double},
    {"1 ATAN", "ATAN(1)", FldType_Double},
    {"4 1 ATAN2", "ATAN2(4, 1)", FldType_Double},
    {"12 10 BITAND", "BAND(12, 10)", FldType_Int},
    {"5 0 BIT", "BIT(5, 0)", FldType_Int},
    {"2.5 CEIL", "CEILING(2.5)", FldType_Int},
    {"1 COS", "COS(1)", FldType_Double},
    {"1 COT", "COT(1)", FldType_Double},
    {"1 DEGREES", "DEGREES(1)", FldType_Double},
    {"7 2 DIV", "DIV(7, 2)", FldType_Double},
    {"1 EXP", "EXP(1)", FldType_Double},
    {"2.5 FLOOR", "FLOOR(2.5)", FldType_Int},
    {"1 LOG", "LOG(1)", FldType_Double},
    {"1 LOG10", "LOG10(1)", FldType_Double},
    {"7 2 MOD", "MOD(7, 2)", FldType_Double},
    {"PI", "PI()", FldType_Double},
    {"2 3 POWER", "POWER(2, 3)", FldType_Double},
    {"1 RADIANS", "RADIANS(1)", FldType_Double},
    {"RAND", "RAND()", FldType_Double},
    {"7 RAND1", "RAND(7)", FldType_Double},
    {"2.5 0 ROUND", "ROUND(2.5, 0)", FldType_Double},
    {"-1 SIGN", "SIGN(-1)", FldType_Int},
    {"1 SIN", "SIN(1)", FldType_Double},
    {"4 SQRT", "SQRT(4)", FldType_Double},
    {"1 TAN", "TAN(1)", FldType_Double},
    {"2.5 0 TRUNCATE", "TRUNCATE(2.5, 0)", FldType_Double},
    {"?1 ABS", "ABS(?)", FldType_Double},
    {"$1 ?1 ROUND", "ROUND($1, ?)", FldType_Double},
    {"d#86400 SQRT", "", FldType_Double},
};

// Each function writes its first keyword, declares its fixed type over constant, column and
// placeholder arguments, and its copy writes the same text.
TEST(NumericFunctions, TextsAndDescriptions) {
    for (const TextCase& c : kTextCases) {
        SCOPED_TRACE(c.expr);
        ExprPtr root = tree(c.expr);
        ASSERT_NE(root, nullptr);
        std::string text = text_of(root.get());
        if (*c.text != '\0') {
            EXPECT_EQ(text, c.text);
        }
        // A column takes its type from a value loaded into it, and this loop loads none, so rows
        // with a $ skip the description. ColumnArgumentsDeriveTheFixedType covers columns with
        // loaded values.
        if (std::string(c.expr).find('$') == std::string::npos) {
            FieldInfo fi;
            ASSERT_EQ(root->Info(&fi), 0) << q_info;
            EXPECT_EQ(fi.type, c.type);
            // The remaining members follow from the type alone. "2.5 CEIL" must give Int with
            // width 11, scale 0 and 4 bytes, and "4 SQRT" must give Double with 16, 2 and 8.
            EXPECT_EQ(fi.display_width, c.type == FldType_Int ? 11 : 16);
            EXPECT_EQ(fi.scale, c.type == FldType_Int ? 0 : 2);
            EXPECT_EQ(fi.storage_length, c.type == FldType_Int ? 4 : 8);
        }
        ExprPtr copy;
        // Copy reports by its status and hands the node out through the pointer, so both are
        // tested before the copy is used. The copy's text is compared with the text of the
        // original, not with the table, so the row without an expected text is checked here too.
        ASSERT_EQ(root->Copy(&copy, COPY_FULL), 0);
        ASSERT_NE(copy, nullptr);
        EXPECT_EQ(copy->ExprType(), root->ExprType());
        EXPECT_EQ(text_of(copy.get()), text);
    }
}

// The value of a postfix text evaluated once, or its failure.
std::string value_of(const std::string& text) {
    ExprPtr root = tree(text);
    if (root == nullptr)
        return "(no tree)";
    // Clearing q_info first keeps the message of an earlier failure out of the string returned
    // here. A failure reads "error", the status, then the message, which lets callers compare
    // values and failures as plain strings.
    q_info[0] = '\0';
    if (int rc = root->Eval())
        return "error " + std::to_string(rc) + " " + q_info;
    return expr_test::canonical(root->Result());
}

// Every function over every argument type in every argument place: an Int, a date (by its day
// number), a time or timestamp (by its seconds) count as the Double of that number; NULL gives
// NULL of the result type; a string fails.
TEST(NumericFunctions, EveryArgumentTypeInEveryPlace) {
    // null_result is the canonical text expected for a NULL argument. It carries the function's
    // result type, so CEIL, FLOOR, SIGN, BAND and BIT expect null:int whatever type the NULL
    // argument had.
    struct Fn {
        const char* name;
        int args;
        const char* null_result;
    };
    const Fn fns[] = {
        {"ABS", 1, "null:double"},     {"ACOS", 1, "null:double"},    {"ASIN", 1, "null:double"},
        {"ATAN", 1, "null:double"},    {"CEIL", 1, "null:int"},       {"COS", 1, "null:double"},
        {"COT", 1, "null:double"},     {"DEGREES", 1, "null:double"}, {"EXP", 1, "null:double"},
        {"FLOOR", 1, "null:int"},      {"LOG", 1, "null:double"},     {"LOG10", 1, "null:double"},
        {"RADIANS", 1, "null:double"}, {"SIGN", 1, "null:int"},       {"SIN", 1, "null:double"},
        {"SQRT", 1, "null:double"},    {"TAN", 1, "null:double"},     {"ATAN2", 2, "null:double"},
        {"BAND", 2, "null:int"},       {"BIT", 2, "null:int"},        {"DIV", 2, "null:double"},
        {"MOD", 2, "null:double"},     {"POWER", 2, "null:double"},   {"ROUND", 2, "null:double"},
        {"TRUNCATE", 2, "null:double"}};
    // Each typed form of the number 3 (1 for the inverse sine and cosine), and the NULLs.
    const char* forms3[] = {"3", "d#259200", "t#3", "ts#3"};
    // A date is written here in seconds but counts by days: d#86400 is 86400 / 86400 = 1, and
    // d#259200 in the list above is 3. The t# and ts# forms count their seconds directly.
    const char* forms1[] = {"1", "d#86400", "t#1", "ts#1"};
    const char* nulls[] = {"null:int", "null:double", "null:string", "nodate:date", "xnull:time", "null:ts"};
    for (const Fn& f : fns) {
        // The inverse sine and cosine are defined from -1 to 1, so the number 3 would be outside
        // their domain. These two use the forms of 1 instead.
        bool unit = std::string(f.name) == "ACOS" || std::string(f.name) == "ASIN";
        const char* const* forms = unit ? forms1 : forms3;
        std::string plain = unit ? "1.0" : "3.0";
        for (int place = 0; place < f.args; place++) {
            // Builds the postfix call with the tested argument in the chosen place and a fixed 2
            // in the other. For ATAN2 and 3.0, place 0 gives "3.0 2 ATAN2" and place 1 gives "2
            // 3.0 ATAN2".
            auto call = [&](const std::string& arg) {
                if (f.args == 1)
                    return arg + " " + f.name;
                return place == 0 ? arg + " 2 " + f.name : "2 " + arg + " " + f.name;
            };
            SCOPED_TRACE(std::string(f.name) + " place " + std::to_string(place));
            std::string want = value_of(call(plain));
            // Without this check the comparisons below could pass for the wrong reason: if the
            // plain form failed, other forms failing with the same message would equal it.
            EXPECT_EQ(want.rfind("error", 0), std::string::npos) << want;
            // The bound must match the length of forms1 and forms3. forms is a bare pointer, so
            // the length cannot be taken from it.
            for (int k = 0; k < 4; k++)
                EXPECT_EQ(value_of(call(forms[k])), want) << forms[k];
            for (const char* n : nulls) {
                // A slot tests its value's type first, so a NULL string fails there.
                bool slot_string = place == 1 && std::string(n) == "null:string";
                // Place 1 is the slot of a two-argument function. There null:string is refused for
                // its type, while null:int passes the type test and makes the result NULL. In
                // place 0 a NULL string gives the NULL result as well.
                EXPECT_EQ(value_of(call(n)),
                          slot_string ? "error 48 numeric argument required" : f.null_result)
                    << n;
            }
            // The text is a valid number on purpose: a string is refused for its type and is not
            // converted.
            EXPECT_EQ(value_of(call("'3'")), "error 48 numeric argument required");
        }
    }
}

struct ColumnCase {
    const char* expr;
    std::vector<const char*> row; // the values that type the columns
    FieldType type;               // FldType_Invalid: "numeric argument required"
};

const ColumnCase kColumnCases[] = {
    {"$1 ABS", {"-5"}, FldType_Double},
    {"$1 CEIL", {"d:2020-01-01"}, FldType_Int},
    {"$1 $2 ROUND", {"2.5", "ts#5"}, FldType_Double},
    {"$1 $2 BIT", {"t#5", "1"}, FldType_Int},
    {"$1 SQRT", {"'4'"}, FldType_Invalid},
    {"$1 $2 POWER", {"2", "'x'"}, FldType_Invalid},
};

// Over columns the description is the function's, whatever the column types.
TEST(NumericFunctions, ColumnArgumentsDeriveTheFixedType) {
    for (const ColumnCase& c : kColumnCases) {
        SCOPED_TRACE(c.expr);
        std::vector<std::string> tokens;
        std::string err;
        ExprPtr root;
        std::vector<expr_test::TestColumn*> columns;
        // The && stops before parsing when the text cannot be split, so err holds the message of
        // the step that failed.
        ASSERT_TRUE(expr_test::tokenize(c.expr, &tokens, &err) &&
                    expr_test::parse_postfix(tokens, {}, &root, &columns, &err))
            << err;
        // Loading has to come before Info, because the loaded value gives the column its type.
        // Column numbers start at 1 and row indexes at 0, so $2 takes row[1].
        for (expr_test::TestColumn* col : columns) {
            ValPtr v = expr_test::literal_value(c.row[static_cast<size_t>(col->number - 1)]);
            col->Load(v.get());
        }
        FieldInfo fi;
        q_info[0] = '\0';
        int rc = root->Info(&fi);
        // A refused row ends here, since after a failed Info the description in fi is not
        // examined.
        if (c.type == FldType_Invalid) {
            EXPECT_EQ(rc, Q_INVEXPR);
            EXPECT_STREQ(q_info, "numeric argument required");
            continue;
        }
        ASSERT_EQ(rc, 0) << q_info;
        EXPECT_EQ(fi.type, c.type);
        EXPECT_EQ(fi.storage_length, c.type == FldType_Int ? 4 : 8);
    }
}

// Only Info is called, so the refusal has to come from preparation and not from evaluation. The
// strings stand in the operand, in the slot of ROUND and BIT, and as the seed of RAND1.
TEST(NumericFunctions, StringArgumentsFailAtPreparation) {
    for (const char* expr : {"'a' ABS", "'a' CEIL", "'a' 2 ROUND", "2 'a' ROUND", "'a' RAND1", "1 'a' BIT"}) {
        SCOPED_TRACE(expr);
        ExprPtr root = tree(expr);
        FieldInfo fi;
        q_info[0] = '\0';
        EXPECT_EQ(root->Info(&fi), Q_INVEXPR);
        EXPECT_STREQ(q_info, "numeric argument required");
    }
}

// PI is a constant expression from the start, but its result counts as constant only once Eval has
// produced it. RAND is neither, before or after Eval, even with the constant seed 7: taking its
// result for a constant would repeat one number where a new draw is due.
TEST(NumericFunctions, ConstantsAndRandomness) {
    ExprPtr pi = tree("PI");
    EXPECT_TRUE(pi->IsConstExpr());
    EXPECT_FALSE(pi->IsResultConst());
    ASSERT_EQ(pi->Eval(), 0);
    EXPECT_TRUE(pi->IsResultConst());
    ExprPtr abs = tree("-2 ABS");
    EXPECT_TRUE(abs->IsConstExpr());
    for (const char* expr : {"RAND", "7 RAND1"}) {
        ExprPtr r = tree(expr);
        EXPECT_FALSE(r->IsConstExpr());
        ASSERT_EQ(r->Eval(), 0);
        EXPECT_FALSE(r->IsResultConst());
    }
}

// RAND() continues the sequence a RAND(seed) of another node started; reseeding repeats it.
TEST(NumericFunctions, RandSequenceIsProcessWide) {
    // This first evaluation makes sure that the generator is seeded. The sequence to compare
    // starts with the second evaluation below, which seeds it with 11 again.
    ExprPtr seeded = tree("11 RAND1");
    ASSERT_EQ(seeded->Eval(), 0);
    EXPECT_TRUE(num_rand_seeded());
    // The two nodes share no operand or parent, so the draws of plain can follow those of seeded
    // only through state kept outside the nodes.
    ExprPtr plain = tree("RAND");
    std::string first[3], again[3];
    ASSERT_EQ(seeded->Eval(), 0);
    first[0] = expr_test::canonical(seeded->Result());
    for (int i = 1; i < 3; i++) {
        ASSERT_EQ(plain->Eval(), 0);
        first[i] = expr_test::canonical(plain->Result());
    }
    ASSERT_EQ(seeded->Eval(), 0);
    again[0] = expr_test::canonical(seeded->Result());
    for (int i = 1; i < 3; i++) {
        ASSERT_EQ(plain->Eval(), 0);
        again[i] = expr_test::canonical(plain->Result());
    }
    for (int i = 0; i < 3; i++)
        EXPECT_EQ(first[i], again[i]) << i;
    // A generator that returned one number over and over would pass the comparison above, so two
    // successive draws must also differ.
    EXPECT_NE(first[1], first[2]);
    ExprPtr copy;
    ASSERT_EQ(seeded->Copy(&copy, COPY_FULL), 0);
    // The copy must keep its seed argument. With a count of 0 it would be a plain RAND() that
    // continues the sequence, and its value would not be first[0] again.
    EXPECT_EQ(static_cast<EXPR_SCALAR_RAND*>(copy.get())->count, 1);
    ASSERT_EQ(copy->Eval(), 0);
    EXPECT_EQ(expr_test::canonical(copy->Result()), first[0]);
}

// The rule written digit by digit: the factor made by n multiplications at every call.
double reference(double x, int n, bool round) {
    // Working on the magnitude makes halves round away from zero and truncation go toward zero.
    // For -2.5 and n = 0, floor(2.5 + 0.5) is 3 and the result is -3; truncated it is -2.
    double m = std::fabs(x);
    double d = 1.0;
    for (int k = 0; k < (n < 0 ? -n : n); k++)
        d *= 10.0;
    double c;
    // With n = 2, 1234.5678 becomes 123456.78, then 123457 after rounding, then 1234.57. With n =
    // -2 it is divided first: 12.345678 rounds to 12, which gives 1200.
    if (n >= 0)
        c = (round ? std::floor(d * m + 0.5) : std::floor(d * m)) / d;
    else
        c = (round ? std::floor(m / d + 0.5) : std::floor(m / d)) * d;
    // The sign goes back only onto a nonzero result, so -0.4 rounded to 0 digits is 0 and not -0.
    if (c > 0 && x < 0)
        c = -c;
    return c;
}

TEST(NumericFunctions, RoundAndTruncateForEveryDigitCount) {
    const double xs[] = {2.5, -2.5, 1234.5678, -0.4, 1e-5, -1.7e308, 5e-324, 123456789.125, 0.0, -0.0, 1e300};
    for (double x : xs) {
        // A double holds powers of ten up to 1e308, so counts beyond 308 on both sides drive the
        // factor to infinity and reach the overflow rule below.
        for (int n = -400; n <= 400; n++) {
            for (bool round : {true, false}) {
                double got = num_round_digits(x, n, round);
                double want = reference(x, n, round);
                // With n = 400 the factor is infinite and the reference is inf / inf, a NaN. With
                // 1e300 and n = 20 only the product overflows, which leaves an infinity. Both mean
                // that x stays as it is. For negative n an infinity is kept as the wanted value:
                // -1.7e308 with n = -308 rounds to -2e308, which is beyond the range.
                if (std::isnan(want) || (n >= 0 && std::isinf(want)))
                    want = n >= 0 ? x : 0.0; // the overflow rule: no digits left to cut
                // This looks like a no-op but turns -0.0 into 0.0, because the two compare equal.
                // It matters when the line above has put back x = -0.0.
                if (want == 0.0)
                    want = 0.0;
                // The signs are compared separately because == does not tell 0.0 from -0.0. The
                // test stops at the first mismatch, which avoids thousands of repeated failures.
                ASSERT_TRUE(got == want && std::signbit(got) == std::signbit(want))
                    << x << " " << n << " " << round << ": " << got << " != " << want;
            }
        }
    }
}

struct BuildCase {
    const char* stack;
    const char* text;
    const char* trace; // the build trace lines, "|" between lines
};

// The number before each trace line is the depth in the tree. The last argument comes first,
// because it lies nearest the top of the stack: for ROUND(1.5, 2) the 2 is traced before the 1.5.
const BuildCase kBuildCases[] = {
    {"1.5 2 ROUND ABS", "ABS(ROUND(1.5, 2))",
     "EXPR::BuildExpr()|  1) EXPR_SCALAR_ABS|  2)  EXPR_SCALAR_ROUND|  3)   INT_VAL_ENTRY(2)|"
     "  3)   DOUBLE_VAL_ENTRY(1.5)"},
    {"PI 1 ATAN2", "ATAN2(PI(), 1)",
     "EXPR::BuildExpr()|  1) EXPR_SCALAR_ATAN2|  2)  INT_VAL_ENTRY(1)|  2)  EXPR_SCALAR_PI"},
    {"RAND CEIL", "CEILING(RAND())", "EXPR::BuildExpr()|  1) EXPR_SCALAR_CEIL|  2)  EXPR_SCALAR_RAND"},
    {"7 RAND1", "RAND(7)", "EXPR::BuildExpr()|  1) EXPR_SCALAR_RAND|  2)  INT_VAL_ENTRY(7)"},
    {"12 10 BITAND 3 TRUNCATE", "TRUNCATE(BAND(12, 10), 3)", nullptr},
};

// The parser's stack: each function takes its arguments (none for PI and RAND()), traced under Y3.
TEST(NumericFunctions, BuildFromStackWithTrace) {
    for (const BuildCase& c : kBuildCases)
        expr_test::expect_built(c.stack, c.text, c.trace);
}

// The expected messages are regular expressions, hence the escaped bars and parentheses. ABS lacks
// its operand; ROUND has one but lacks its slot, so the panic names Param(0) instead of Expr(). PI
// is asked for a result before Eval has made one.
TEST(NumericFunctionsDeathTest, BrokenTreesPanic) {
    EXPECT_DEATH({ EXPR_SCALAR_RAND r(2); }, "count == 0 \\|\\| count == 1");
    EXPECT_DEATH(
        {
            EXPR_SCALAR_ABS a;
            int n = 0;
            a.Dump(nullptr, &n);
        },
        "Expr\\(\\)");
    EXPECT_DEATH(
        {
            EXPR_SCALAR_ROUND r;
            r.expr = expr_test::tree("1");
            int n = 0;
            r.Dump(nullptr, &n);
        },
        "Param\\(0\\)");
    EXPECT_DEATH(
        {
            EXPR_SCALAR_PI pi;
            pi.Result();
        },
        "result");
}

} // namespace
