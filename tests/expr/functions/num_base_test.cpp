// The numeric function bases: the derived description per result type over every argument type,
// the refusal of non-numeric arguments at preparation, slots before the operand, and the
// evaluation checks of the case table num_base.txt.
#include <gtest/gtest.h>

#include <string>

#include "engine/util/qstatus.h"
#include "expr/harness/case_file.h"
#include "expr/harness/literal.h"
#include "expr/harness/tree_text.h"

namespace {

// The derivation of a postfix expression: status, q_info and the description.
struct Derived {
    int rc = 0;
    std::string info;
    FieldInfo fi;
};

Derived derive(const std::string& line) {
    Derived d;
    ExprPtr root = expr_test::tree(line);
    if (root == nullptr)
        return d;
    d.fi.date_format = 7; // not a member of the function's description: must stay
    q_info[0] = '\0';
    d.rc = root->Info(&d.fi);
    d.info = q_info;
    return d;
}

struct DeriveCase {
    const char* expr;
    FieldType type; // FldType_Invalid: fails with "numeric argument required"
    int width, scale, storage;
};

const DeriveCase kDeriveCases[] = {
    {"5 NUMPROBE:double", FldType_Double, 16, 2, 8},
    {"2.5 NUMPROBE:int", FldType_Int, 11, 0, 4},
    {"d:2020-01-01 NUMPROBE:string", FldType_String, 255, 0, 256},
    {"t#5 NUMPROBE:date", FldType_Date, 10, 0, 8},
    {"ts#5 NUMPROBE:time", FldType_Time, 8, 0, 8},
    {"5 NUMPROBE:ts", FldType_Timestamp, 19, 0, 8},
    {"?1 NUMPROBE:double", FldType_Double, 16, 2, 8}, // unbound: passes, the result type is fixed
    {"'abc' NUMPROBE:double", FldType_Invalid, 0, 0, 0},
    {"null:string NUMPROBE:int", FldType_Invalid, 0, 0, 0},
    {"1 2 NUMPROBE2:double", FldType_Double, 16, 2, 8},
    {"d:2020-01-01 ?1 NUMPROBE2:int", FldType_Int, 11, 0, 4},
    {"?1 ?2 NUMPROBE2:ts", FldType_Timestamp, 19, 0, 8},
    {"'x' 1 NUMPROBE2:double", FldType_Invalid, 0, 0, 0},
    {"1 'x' NUMPROBE2:double", FldType_Invalid, 0, 0, 0},
};

TEST(NumBase, DerivesTheResultTypeOrRefuses) {
    for (const DeriveCase& c : kDeriveCases) {
        SCOPED_TRACE(c.expr);
        Derived d = derive(c.expr);
        if (c.type == FldType_Invalid) {
            EXPECT_EQ(d.rc, Q_INVEXPR);
            EXPECT_EQ(d.info, "numeric argument required");
            continue;
        }
        ASSERT_EQ(d.rc, 0) << d.info;
        EXPECT_EQ(d.fi.type, c.type);
        EXPECT_EQ(d.fi.display_width, c.width);
        EXPECT_EQ(d.fi.scale, c.scale);
        EXPECT_EQ(d.fi.storage_length, c.storage);
        EXPECT_EQ(d.fi.date_format, 7);
    }
}

// A forced type applies over the fixed result type.
TEST(NumBase, ForcedTypeAppliesToTheResult) {
    ExprPtr root = expr_test::tree("4 NUMPROBE:int");
    ASSERT_NE(root, nullptr);
    FieldInfo fi;
    ASSERT_TRUE(root->SetInfo(FldType_Double, 0, nullptr));
    ASSERT_EQ(root->Info(&fi), 0);
    EXPECT_EQ(fi.type, FldType_Double);
    ASSERT_EQ(root->Eval(), 0);
    EXPECT_EQ(expr_test::canonical(root->Result()), "double:1");
}

TEST(NumBase, EvaluationChecks) {
    expr_test::run_case_file("num_base.txt");
}

} // namespace
