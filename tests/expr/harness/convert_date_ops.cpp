// Operators of the case tables that build CONVERT, IF, IFNULL, the date and time functions and
// DATEFMT, one token per SQL name (the node's operand first, then its slots). IF and IFNULL are
// prepared (their result type derived) at their first evaluation, as a statement would be before
// its first row; "boom" is a one-operand node whose evaluation fails, to show which arguments
// are evaluated.
#include "expr/expr_status.h"
#include "expr/functions/convert.h"
#include "expr/functions/date_clock.h"
#include "expr/functions/date_funcs.h"
#include "expr/functions/date_strftime.h"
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
    {"DAYNAME", 1, make_node<EXPR_SCALAR_DAYNAME>, nullptr, nullptr, FldType_Invalid},
    {"DAYOFMONTH", 1, make_node<EXPR_SCALAR_DAYOFMONTH>, nullptr, nullptr, FldType_Invalid},
    {"DAYOFWEEK", 1, make_node<EXPR_SCALAR_DAYOFWEEK>, nullptr, nullptr, FldType_Invalid},
    {"DAYOFYEAR", 1, make_node<EXPR_SCALAR_DAYOFYEAR>, nullptr, nullptr, FldType_Invalid},
    {"HOUR", 1, make_node<EXPR_SCALAR_HOUR>, nullptr, nullptr, FldType_Invalid},
    {"MINUTE", 1, make_node<EXPR_SCALAR_MINUTE>, nullptr, nullptr, FldType_Invalid},
    {"MONTH", 1, make_node<EXPR_SCALAR_MONTH>, nullptr, nullptr, FldType_Invalid},
    {"MONTHBEG", 1, make_node<EXPR_SCALAR_MONTHBEG>, nullptr, nullptr, FldType_Invalid},
    {"MONTHNAME", 1, make_node<EXPR_SCALAR_MONTHNAME>, nullptr, nullptr, FldType_Invalid},
    {"QUARTER", 1, make_node<EXPR_SCALAR_QUARTER>, nullptr, nullptr, FldType_Invalid},
    {"QUARTERBEG", 1, make_node<EXPR_SCALAR_QUARTERBEG>, nullptr, nullptr, FldType_Invalid},
    {"SECOND", 1, make_node<EXPR_SCALAR_SECOND>, nullptr, nullptr, FldType_Invalid},
    {"WEEK", 1, make_node<EXPR_SCALAR_WEEK>, nullptr, nullptr, FldType_Invalid},
    {"WEEKBEG", 1, make_node<EXPR_SCALAR_WEEKBEG>, nullptr, nullptr, FldType_Invalid},
    {"YEAR", 1, make_node<EXPR_SCALAR_YEAR>, nullptr, nullptr, FldType_Invalid},
    {"YEARBEG", 1, make_node<EXPR_SCALAR_YEARBEG>, nullptr, nullptr, FldType_Invalid},
    {"DATE", 3, make_node<EXPR_SCALAR_DATE>, nullptr, nullptr, FldType_Invalid},
    {"TIME", 3, make_node<EXPR_SCALAR_TIME>, nullptr, nullptr, FldType_Invalid},
    {"TIMESTAMPADD", 3, make_node<EXPR_SCALAR_TIMESTAMPADD>, nullptr, nullptr, FldType_Invalid},
    {"TIMESTAMPDIFF", 3, make_node<EXPR_SCALAR_TIMESTAMPDIFF>, nullptr, nullptr, FldType_Invalid},
    {"CURDATE", 0, make_node<EXPR_SCALAR_CURDATE>, nullptr, nullptr, FldType_Invalid},
    {"CURTIME", 0, make_node<EXPR_SCALAR_CURTIME>, nullptr, nullptr, FldType_Invalid},
    {"NOW", 0, make_node<EXPR_SCALAR_NOW>, nullptr, nullptr, FldType_Invalid},
    {"DATEFMT", 2, make_node<EXPR_SCALAR_STRFTIME>, nullptr, nullptr, FldType_Invalid},
    {"boom", 1, nullptr, op_boom, nullptr, FldType_Int},
};

const OpRegistration kConvertDateRegistration(kConvertDateOps,
                                              sizeof kConvertDateOps / sizeof kConvertDateOps[0]);

} // namespace
} // namespace expr_test
