// Probe functions of the case tables for the numeric function bases: NUMPROBE:T over one
// argument and NUMPROBE2:T over an argument and one numeric slot, T the result type word. Each
// gives the Int 1 when its arguments pass the base's check, else what the check left.
#include "expr/functions/num_base.h"
#include "expr/harness/literal.h"
#include "expr/harness/ops.h"

namespace expr_test {
namespace {

class NumProbe : public EXPR_UNARY_NUM {
  public:
    explicit NumProbe(FieldType t = FldType_Double) : EXPR_UNARY_NUM(Expr_SCALAR_ABS), type(t) {}
    int Copy(ExprPtr* out, uint32_t mode) override { return CopyAs<NumProbe>(out, mode); }
    int DeriveInfo(FieldInfo* info) override { return DeriveNumInfo(info, type); }
    int Apply(VAL_ENTRY* val) override {
        int rc = CheckArg(val, type);
        if (rc != 0 || val->Null())
            return rc;
        return SetValue(1);
    }
    EXPR* BuildExprItem(ExprStack& stack) override { return BuildOperand(stack, "NUMPROBE"); }
    void Dump(char* buffer, int* length) override { DumpPrefix(buffer, length, "NUMPROBE("); }

    FieldType type;
};

class NumProbe2 : public EXPR_UNARY_NUM_MULTPARAM {
  public:
    explicit NumProbe2(FieldType t = FldType_Double)
        : EXPR_UNARY_NUM_MULTPARAM(Expr_SCALAR_ROUND, 1), type(t) {}
    int Copy(ExprPtr* out, uint32_t mode) override { return CopySlotsAs<NumProbe2>(out, mode); }
    int DeriveInfo(FieldInfo* info) override { return DeriveNumInfo(info, type); }
    int Apply(VAL_ENTRY* val) override {
        int rc = CheckArgs(val, type);
        if (rc != 0 || val->Null() || AnyParamNull())
            return rc;
        return SetValue(1);
    }
    EXPR* BuildExprItem(ExprStack& stack) override { return BuildSlots(stack, "NUMPROBE2"); }
    void Dump(char* buffer, int* length) override { DumpPrefix(buffer, length, "NUMPROBE2("); }

    FieldType type;
};

ExprPtr make_probe(const OpEntry&, const std::string& arg) {
    return ExprPtr(new NumProbe(type_word(arg)));
}

ExprPtr make_probe2(const OpEntry&, const std::string& arg) {
    return ExprPtr(new NumProbe2(type_word(arg)));
}

const OpEntry kProbeOps[] = {
    {"NUMPROBE", 1, make_probe, nullptr, nullptr, FldType_Invalid},
    {"NUMPROBE2", 2, make_probe2, nullptr, nullptr, FldType_Invalid},
};

const OpRegistration kProbeRegistration(kProbeOps, sizeof kProbeOps / sizeof kProbeOps[0]);

} // namespace
} // namespace expr_test
