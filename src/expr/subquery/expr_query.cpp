// The scalar subquery and EXISTS: run the subquery (once when it is not correlated) and keep an
// owned answer; the helpers of the NULL answer that the set test shares.
#include "expr/subquery/expr_query.h"

#include <new>

#include "common/gdebug.h"
#include "engine/util/panic.h"
#include "expr/build_trace.h"
#include "expr/dump_text.h"
#include "expr/expr_status.h"
#include "expr/query_hooks.h"
#include "expr/values/val_entry.h"
#include "expr/values/val_setup.h"

EXPR_QUERY::~EXPR_QUERY() = default;

QueryHooks& EXPR_QUERY::Query() {
    if (qry == nullptr)
        PANIC("qry");
    return *qry;
}

ValPtr* EXPR_QUERY::ResultAddr() {
    return &result;
}

bool EXPR_QUERY::AcceptsResultType() {
    return true;
}

// The copy points at the same subquery but starts without an answer, so it runs the subquery
// itself. COPY_PREPARE makes no node and leaves *out as it was.
int EXPR_QUERY::Copy(ExprPtr* out, uint32_t mode) {
    if (mode == COPY_PREPARE)
        return 0;
    out->reset();
    auto* node = new (std::nothrow) EXPR_QUERY(qry);
    if (node == nullptr)
        return EXPR_FAIL(Q_NOMEMORY, nullptr);
    out->reset(node);
    return 0;
}

// Clearing valid makes the next evaluation run the subquery again; otherwise an uncorrelated one
// would answer with the value of the previous execution.
void EXPR_QUERY::Reset(ParamSource*) {
    result.reset();
    valid = false;
    result_allocated = false;
}

VAL_ENTRY* EXPR_QUERY::Result() {
    if (result == nullptr)
        PANIC("result");
    return result.get();
}

int EXPR_QUERY::DeriveInfo(FieldInfo* info) {
    return Query().GetFirstColumnInfo(info);
}

bool EXPR_QUERY::IsConstExpr() {
    return !Query().IsCorrelated();
}

// True only once an uncorrelated subquery has been run, since RunFirst is what sets valid.
bool EXPR_QUERY::IsResultConst() {
    return valid;
}

bool EXPR_QUERY::IsCorrelated() {
    return Query().IsCorrelated();
}

EXPR* EXPR_QUERY::BuildExprItem(ExprStack&) {
    gdebug_printf('Y', 3, "%sEXPR_QUERY", BuildTracePrefix());
    return this;
}

void EXPR_QUERY::Dump(char* buffer, int* length) {
    dump_append(buffer, length, "(SELECT)");
}

bool EXPR_QUERY::LinksMissing() {
    if (Query().LinksUnchanged())
        return false;
    // An answer kept from before must not serve once the links are loaded again.
    valid = false;
    return true;
}

bool EXPR_QUERY::AnswerKept() {
    if (!valid)
        return false;
    if (result == nullptr)
        PANIC("result");
    return true;
}

// For an uncorrelated subquery valid survives Q_NOTFOUND, because an empty result is as final as a
// row and need not be looked up again. A correlated one never sets valid here, so each evaluation
// runs it anew.
int EXPR_QUERY::RunFirst(VAL_ENTRY** first) {
    QueryHooks& query = Query();
    if (!query.IsCorrelated())
        valid = true;
    *first = nullptr;
    int rc = query.SubqueryFirst(first);
    // Status 0 promises a value, which callers use without a check of their own.
    if (rc == 0 && *first == nullptr)
        PANIC("*result_p");
    if (rc != 0 && rc != Q_NOTFOUND)
        valid = false;
    return rc;
}

int EXPR_QUERY::RunNext(VAL_ENTRY** next) {
    *next = nullptr;
    int rc = Query().SubqueryNext(next);
    if (rc == 0 && *next == nullptr)
        PANIC("*result_p");
    return rc;
}

int EXPR_QUERY::NullScalar() {
    // A value the node already owns is set to NULL in place, which saves building a new one.
    if (result != nullptr && result_allocated) {
        result->SetNull();
        return 0;
    }
    // The type forced on the node wins over the subquery's column type, so the NULL has the same
    // type a real answer would have.
    auto forced = static_cast<FieldType>(meta.info_type);
    if (forced != FldType_Invalid) {
        VAL_ENTRY::SetResult(&result, forced);
    } else {
        FieldInfo info;
        Query().GetFirstColumnInfo(&info);
        if (int rc = VAL_ENTRY::SetupVAL(&result, &info)) {
            result_allocated = false;
            return rc;
        }
    }
    result_allocated = true;
    return 0;
}

// The links are checked before the kept answer, because missing links clear valid. The subquery
// runs only when neither check has settled the answer, and both missing links and an empty result
// give NULL.
int EXPR_QUERY::Eval() {
    // Called only for its panic when the node has no subquery.
    Query();
    if (LinksMissing())
        return NullScalar();
    if (AnswerKept())
        return 0;
    VAL_ENTRY* first = nullptr;
    int rc = RunFirst(&first);
    if (rc == Q_NOTFOUND)
        return NullScalar();
    if (rc != 0)
        return rc;
    // The subquery's row is overwritten by its next fetch and closed with it: the node keeps
    // its own copy.
    auto forced = static_cast<FieldType>(meta.info_type);
    // Conversion is needed only when a type is forced and the row's value has another one;
    // otherwise the value is copied by AssignTo.
    if (forced != FldType_Invalid && forced != first->ValType()) {
        VAL_ENTRY::SetResult(&result, forced, first);
    } else if ((rc = first->AssignTo(&result, FldType_Invalid)) != 0) {
        result.reset();
        result_allocated = false;
        // RunFirst may already have marked the node valid. Left so, the next evaluation would take
        // the missing result for a kept answer and panic.
        valid = false;
        return rc;
    }
    result_allocated = true;
    return 0;
}

// A missing result passes, as on the first evaluation after Reset; one left by an earlier
// evaluation must be an Int this node owns.
void EXPR_QUERY::CheckIntResult() {
    if (result == nullptr)
        return;
    if (!result_allocated)
        PANIC("result_allocated");
    if (result->ValType() != FldType_Int)
        PANIC("result->ValType() == FldType_Int");
}

int EXPR_QUERY::NullIntAnswer() {
    if (int rc = SetupINT_VAL(&result))
        return rc;
    result_allocated = true;
    return 0;
}

int EXPR_QUERY::IntAnswer(bool answer, bool negate) {
    // The inequality applies the NOT: answer true with negate true stores 0, and answer false with
    // negate true stores 1.
    if (int rc = SetupINT_VAL(&result, answer != negate ? 1 : 0))
        return rc;
    result_allocated = true;
    return 0;
}

// Besides the subquery pointer only not_flag is carried over; without it a copied NOT EXISTS would
// turn into EXISTS.
int EXPR_QUERY_EXISTS::Copy(ExprPtr* out, uint32_t mode) {
    if (mode == COPY_PREPARE)
        return 0;
    out->reset();
    auto* node = new (std::nothrow) EXPR_QUERY_EXISTS(qry);
    if (node == nullptr)
        return EXPR_FAIL(Q_NOMEMORY, nullptr);
    node->not_flag = not_flag;
    out->reset(node);
    return 0;
}

// At most one row is fetched, and its value is never inspected: a first row holding NULL still
// makes EXISTS true.
int EXPR_QUERY_EXISTS::Eval() {
    Query();
    CheckIntResult();
    // The NULL answer bypasses not_flag, so NOT EXISTS is unknown here too.
    if (LinksMissing())
        return NullIntAnswer();
    if (AnswerKept())
        return 0;
    VAL_ENTRY* first = nullptr;
    int rc = RunFirst(&first);
    if (rc != 0 && rc != Q_NOTFOUND)
        return rc;
    // Any status but 0 and Q_NOTFOUND has returned above, so rc == 0 means exactly that a row was
    // found.
    return IntAnswer(rc == 0, not_flag);
}

int EXPR_QUERY_EXISTS::DeriveInfo(FieldInfo* info) {
    set_int_info(info);
    return 0;
}

EXPR* EXPR_QUERY_EXISTS::BuildExprItem(ExprStack&) {
    gdebug_printf('Y', 3, "%sEXPR_QUERY_EXISTS", BuildTracePrefix());
    return this;
}

EXPR* EXPR_QUERY_EXISTS::Negate(ExprStack& stack, EXPR* not_node) {
    if (not_node == nullptr || not_node->ExprType() != Expr_UNARY_NOT)
        return nullptr;
    if (stack.empty() || stack.back().get() != this)
        PANIC("new_expr");
    // This node leaves the stack and takes the NOT's place; the caller owns it from here.
    (void)stack.back().release();
    // The released entry is empty by now, so popping it does not destroy this node.
    stack.pop_back();
    not_flag = !not_flag;
    return this;
}

// A negated node prints as "NOT EXISTS (SELECT)".
void EXPR_QUERY_EXISTS::Dump(char* buffer, int* length) {
    if (not_flag)
        dump_append(buffer, length, "NOT ");
    dump_append(buffer, length, "EXISTS ");
    EXPR_QUERY::Dump(buffer, length);
}
