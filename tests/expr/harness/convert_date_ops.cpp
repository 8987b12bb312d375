// Operators of the case tables that build CONVERT, IF, IFNULL, the date and time functions and
// DATEFMT, one token per SQL name (the node's operand first, then its slots). IF and IFNULL are
// prepared (their result type derived) at their first evaluation, as a statement would be before
// its first row; "boom" is a one-operand node whose evaluation fails, to show which arguments
// are evaluated.
#include "expr/expr_status.h"
#include "expr/functions/convert.h"
#include "expr/functions/if_nodes.h"
#include "expr/harness/ops.h"

namespace expr_test {
namespace {

template <class T> class PreparedOnFirstEval : public T {
  public:
    int Eval() override {
        if (!prepared_) {
            FieldInfo info;
            if (int rc = this->Info(&info))
                return rc;
            prepared_ = true;
        }
        return T::Eval();
    }

  private:
    bool prepared_ = false;
};

int op_boom(EXPR&, VAL_ENTRY*, const std::string&) {
    return EXPR_FAIL(Q_INVEXPR, "boom evaluated");
}

const OpEntry kConvertDateOps[] = {
    {"CONVERT", 2, make_node<EXPR_SCALAR_CONVERT>, nullptr, nullptr, FldType_Invalid},
    {"IF", 3, make_node<PreparedOnFirstEval<EXPR_SCALAR_IF>>, nullptr, nullptr, FldType_Invalid},
    {"IFNULL", 2, make_node<PreparedOnFirstEval<EXPR_SCALAR_IFNULL>>, nullptr, nullptr, FldType_Invalid},
    {"boom", 1, nullptr, op_boom, nullptr, FldType_Int},
};

const OpRegistration kRegistration(kConvertDateOps, sizeof kConvertDateOps / sizeof kConvertDateOps[0]);

} // namespace
} // namespace expr_test
