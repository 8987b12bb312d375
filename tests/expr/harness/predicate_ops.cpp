// Operators of the case tables that build the predicate nodes: = <> < <= > >= (two operands),
// BETWEEN and NOTBETWEEN (subject, lower, upper), IN:n and NOTIN:n (subject and n list values),
// ISNULL and ISNOTNULL; LIKE and NOTLIKE (for parser stacks only: the pattern is not an operand;
// "LIKE:#" names the escape byte, "LIKE:0" none); and two wrappers that prepare the tree beneath them as a
// statement does: "prep" derives the types once (converting literals) before the first evaluation and gives
// the value, "sql" gives the text of the tree beneath it after that derivation.
#include <string>

#include "expr/dump_text.h"
#include "expr/expr_unary.h"
#include "expr/harness/ops.h"
#include "expr/predicates/between_in.h"
#include "expr/predicates/compare.h"
#include "expr/predicates/isnull.h"
#include "expr/predicates/like.h"
#include "expr/values/val_setup.h"

namespace expr_test {
namespace {

// Derives the operand's type once, before its first evaluation, as a prepared statement does.
class Prepared : public EXPR_UNARY {
  public:
    explicit Prepared(bool text = false) : EXPR_UNARY(Expr_UNARY_NEG), text(text) {}

    int Copy(ExprPtr* out, uint32_t mode) override { return CopyAs<Prepared>(out, mode); }
    int Eval() override {
        if (!prepared) {
            FieldInfo info;
            if (int rc = expr->Info(&info))
                return rc;
            prepared = true;
        }
        if (!text)
            return EXPR_UNARY::Eval();
        int length = 0;
        expr->Dump(nullptr, &length);
        std::string buf(static_cast<size_t>(length) + 1, '\0');
        int written = 0;
        expr->Dump(buf.data(), &written);
        return SetupSTRING_VAL(&result,
                               written == length ? buf.c_str() : "(measured and written lengths differ)");
    }
    int Apply(VAL_ENTRY* val) override { return val->AssignTo(&result, FldType_Invalid); }
    EXPR* BuildExprItem(ExprStack& stack) override { return BuildOperand(stack, "PREPARED"); }
    void Dump(char* buffer, int* length) override { expr->Dump(buffer, length); }

    bool text = false;
    bool prepared = false;
};

ExprPtr make_prep(const OpEntry&, const std::string&) {
    return ExprPtr(new Prepared(false));
}

ExprPtr make_sql(const OpEntry&, const std::string&) {
    return ExprPtr(new Prepared(true));
}

template <bool Not> ExprPtr make_between(const OpEntry&, const std::string&) {
    return ExprPtr(new EXPR_REL_BETWEEN(Not));
}

template <bool Not> ExprPtr make_in(const OpEntry&, const std::string& arg) {
    return ExprPtr(new EXPR_REL_IN(std::stoi(arg), Not));
}

template <bool Not> ExprPtr make_isnull(const OpEntry&, const std::string&) {
    return ExprPtr(new EXPR_UNARY_ISNULL(Not));
}

template <bool Not> ExprPtr make_like(const OpEntry&, const std::string& arg) {
    char escape = arg.empty() ? '\\' : arg == "0" ? '\0' : arg[0];
    return ExprPtr(new EXPR_REL_LIKE(Not, escape));
}

const OpEntry kPredicateOps[] = {
    {"=", 2, make_node<EXPR_REL_EQ>, nullptr, nullptr, FldType_Invalid},
    {"<>", 2, make_node<EXPR_REL_NE>, nullptr, nullptr, FldType_Invalid},
    {"<", 2, make_node<EXPR_REL_LT>, nullptr, nullptr, FldType_Invalid},
    {"<=", 2, make_node<EXPR_REL_LE>, nullptr, nullptr, FldType_Invalid},
    {">", 2, make_node<EXPR_REL_GT>, nullptr, nullptr, FldType_Invalid},
    {">=", 2, make_node<EXPR_REL_GE>, nullptr, nullptr, FldType_Invalid},
    {"BETWEEN", 3, make_between<false>, nullptr, nullptr, FldType_Invalid},
    {"NOTBETWEEN", 3, make_between<true>, nullptr, nullptr, FldType_Invalid},
    {"IN", -1, make_in<false>, nullptr, nullptr, FldType_Invalid},
    {"NOTIN", -1, make_in<true>, nullptr, nullptr, FldType_Invalid},
    {"ISNULL", 1, make_isnull<false>, nullptr, nullptr, FldType_Invalid},
    {"ISNOTNULL", 1, make_isnull<true>, nullptr, nullptr, FldType_Invalid},
    {"LIKE", 2, make_like<false>, nullptr, nullptr, FldType_Invalid},
    {"NOTLIKE", 2, make_like<true>, nullptr, nullptr, FldType_Invalid},
    {"prep", 1, make_prep, nullptr, nullptr, FldType_Invalid},
    {"sql", 1, make_sql, nullptr, nullptr, FldType_Invalid},
};

const OpRegistration kPredicateRegistration(kPredicateOps, sizeof kPredicateOps / sizeof kPredicateOps[0]);

} // namespace
} // namespace expr_test
