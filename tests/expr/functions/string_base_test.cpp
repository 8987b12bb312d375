// The argument checks of the string function bases, through minimal concrete nodes: NULL operand
// or slot values give a NULL string, a non-string operand is refused after the slots are checked,
// a failing slot stops the check with its own message; the prepare-time operand rule.
#include <gtest/gtest.h>

#include <string>

#include "engine/util/qstatus.h"
#include "expr/functions/string_base.h"
#include "expr/harness/literal.h"
#include "expr/values/val_setup.h"

namespace {

using expr_test::canonical;
using expr_test::literal_value;

// Answers 'ok' when the check leaves the evaluation to it.
class OneArg : public EXPR_UNARY_STRING {
  public:
    OneArg() : EXPR_UNARY_STRING(Expr_SCALAR_UCASE) {}
    int Copy(ExprPtr*, uint32_t) override { return 0; }
    void Dump(char*, int*) override {}
    int Apply(VAL_ENTRY* val) override {
        if (int rc = CheckArg(val))
            return rc;
        return val->Null() ? 0 : SetValue("ok");
    }
};

class SlotArgs : public EXPR_UNARY_STRING_MULTPARAM {
  public:
    SlotArgs() : EXPR_UNARY_STRING_MULTPARAM(Expr_SCALAR_LEFT, 2) {
        SetParamType(0, PARAM::Type_Numeric);
        SetParamType(1, PARAM::Type_String);
    }
    int Copy(ExprPtr*, uint32_t) override { return 0; }
    void Dump(char*, int*) override {}
    int Apply(VAL_ENTRY* val) override {
        if (int rc = CheckArgs(val))
            return rc;
        return AnyArgNull(val) ? 0 : SetValue("ok");
    }
};

struct Case {
    const char* operand;
    const char* slot0;
    const char* slot1;
    const char* want; // canonical result, or the message of a Q_INVEXPR failure
};

std::string run(EXPR& node, int rc) {
    if (rc != 0)
        return rc == Q_INVEXPR ? std::string("error ") + q_info : "status " + std::to_string(rc);
    return canonical(node.Result());
}

TEST(StringBase, OneArgument) {
    const Case cases[] = {
        {"'abc'", nullptr, nullptr, "string:'ok'"},
        {"''", nullptr, nullptr, "string:'ok'"},
        {"null:string", nullptr, nullptr, "null:string"},
        {"null:int", nullptr, nullptr, "null:string"},
        {"xnull:date", nullptr, nullptr, "null:string"},
        {"1", nullptr, nullptr, "error string argument required"},
        {"2.5", nullptr, nullptr, "error string argument required"},
        {"d:2000-01-01", nullptr, nullptr, "error string argument required"},
        {"invalid", nullptr, nullptr, "null:string"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.operand);
        OneArg node;
        node.expr = literal_value(c.operand);
        q_info[0] = '\0';
        EXPECT_EQ(run(node, node.Eval()), c.want);
    }
}

TEST(StringBase, OneArgumentRefusesForcedNonStringNull) {
    OneArg node;
    node.expr = literal_value("null:string");
    node.meta.info_type = FldType_Int;
    q_info[0] = '\0';
    EXPECT_EQ(node.Eval(), Q_INVEXPR);
    EXPECT_STREQ(q_info, "string value cannot take the forced type");
}

TEST(StringBase, SlotArguments) {
    const Case cases[] = {
        {"'abc'", "1", "'x'", "string:'ok'"},
        {"'abc'", "2.5", "''", "string:'ok'"},
        {"null:string", "1", "'x'", "null:string"},
        {"'abc'", "null:int", "'x'", "null:string"},
        {"'abc'", "1", "null:string", "null:string"},
        // a NULL slot wins over a wrong operand type, since the NULL test comes first
        {"1", "null:int", "'x'", "null:string"},
        {"1", "1", "'x'", "error string argument required"},
        // the slots are checked before the operand's type
        {"1", "'x'", "'x'", "error numeric argument required"},
        {"'abc'", "1", "2", "error string argument required"},
        {"null:string", "'x'", "'x'", "error numeric argument required"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.operand) + " " + c.slot0 + " " + c.slot1);
        SlotArgs node;
        node.expr = literal_value(c.operand);
        node.SetParam(0, literal_value(c.slot0));
        node.SetParam(1, literal_value(c.slot1));
        q_info[0] = '\0';
        EXPECT_EQ(run(node, node.Eval()), c.want);
    }
}

TEST(StringBase, OperandDescription) {
    FieldInfo info;
    info.type = FldType_Param;
    EXPECT_EQ(string_operand_info(&info), 0);
    EXPECT_EQ(info.type, FldType_String);
    EXPECT_EQ(info.display_width, 0);
    EXPECT_EQ(info.storage_length, 1);

    info = FieldInfo();
    info.type = FldType_String;
    info.display_width = 7;
    info.storage_length = 8;
    EXPECT_EQ(string_operand_info(&info), 0);
    EXPECT_EQ(info.display_width, 7);

    for (FieldType t : {FldType_Int, FldType_Double, FldType_Date, FldType_Invalid}) {
        info = FieldInfo();
        info.type = t;
        q_info[0] = '\0';
        EXPECT_EQ(string_operand_info(&info), Q_INVEXPR);
        EXPECT_STREQ(q_info, "string argument required");
    }
}

} // namespace
