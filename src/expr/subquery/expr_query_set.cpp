// The set test's tree operations: its tested expression answers the walks, the copy and the
// text; the type check of the pair; the sequential reads of the cached values.
#include <new>

#include "common/gdebug.h"
#include "engine/util/panic.h"
#include "expr/build_trace.h"
#include "expr/dump_text.h"
#include "expr/expr_status.h"
#include "expr/query_hooks.h"
#include "expr/subquery/expr_query.h"
#include "expr/values/val_entry.h"
#include "expr/values/val_type_rules.h"

namespace {

// Gives every tree operation the same panic when the node has not yet been given its operand.
EXPR& tested(const ExprPtr& expr) {
    if (expr == nullptr)
        PANIC("expr");
    return *expr;
}

} // namespace

EXPR_QUERY_SET::~EXPR_QUERY_SET() = default;

const char* EXPR_QUERY_SET::CmpText(int cmp_type) {
    static const char* const texts[] = {"<", "<=", "=", "<>", ">=", ">"};
    // The codes start at 1 and the table at 0, so cmp_type 3 reads texts[2], "=".
    return cmp_type >= 1 && cmp_type <= 6 ? texts[cmp_type - 1] : "?";
}

// COPY_PREPARE is only passed on to the tested expression. A real copy takes the comparison
// settings but neither the cache nor the common type, so it needs its own DeriveInfo and its own
// run of the subquery.
int EXPR_QUERY_SET::Copy(ExprPtr* out, uint32_t mode) {
    if (mode == COPY_PREPARE) {
        ExprPtr none;
        return tested(expr).Copy(&none, mode);
    }
    out->reset();
    auto* node = new (std::nothrow) EXPR_QUERY_SET(qry);
    if (node == nullptr)
        return EXPR_FAIL(Q_NOMEMORY, nullptr);
    out->reset(node);
    node->not_flag = not_flag;
    node->cmp_type = cmp_type;
    node->all_flag = all_flag;
    if (int rc = tested(expr).Copy(&node->expr, mode)) {
        // A failed operand copy discards the new node, so the caller never receives one without
        // its tested expression.
        out->reset();
        return rc;
    }
    return 0;
}

void EXPR_QUERY_SET::Reset(ParamSource* params) {
    tested(expr).Reset(params);
    EXPR_QUERY::Reset(params);
    DropCache();
}

// The type and the NULL and NaN marks describe the cached values, so they are cleared together
// with them; the read position would point into a cache that is gone.
void EXPR_QUERY_SET::DropCache() {
    cache.reset();
    cache_type_ = FldType_Invalid;
    cache_null_ = false;
    cache_nan_ = false;
    val_offset = 0;
    val_last_index = 0;
}

int EXPR_QUERY_SET::DeriveInfo(FieldInfo* info) {
    FieldInfo left;
    if (int rc = tested(expr).Info(&left))
        return rc;
    FieldInfo right;
    if (int rc = Query().GetFirstColumnInfo(&right))
        return rc;
    // The check works on a copy because it may overwrite its left description, while left is still
    // needed for the conversion and the number test below.
    FieldInfo pair = left;
    int rc = compare_type_info(&pair, &right);
    bool is_date = false;
    // A retry makes sense only when the column is a number or a date; for other columns the clash
    // stands and is reported.
    if (rc == Q_INVEXPR && is_number_or_date(&right, &is_date)) {
        // A string literal tested against numbers or dates is read as one, once, here.
        if (int conv =
                is_date ? convert_literal_datetime(&expr, &left) : convert_literal_number(&expr, &left))
            return conv;
        pair = left;
        rc = compare_type_info(&pair, &right);
    }
    if (rc == Q_INVEXPR)
        return expr_fail(rc, "rc", __FILE__, __LINE__, "argument type clash in '%s' expression",
                         CmpText(cmp_type));
    if (rc != 0)
        return expr_fail(rc, "rc", __FILE__, __LINE__, nullptr);
    // Int against Double compares as Double: the cache holds Doubles so that equal values have
    // equal bytes.
    bool mixed_numbers = (left.type == FldType_Int && right.type == FldType_Double) ||
                         (left.type == FldType_Double && right.type == FldType_Int);
    // An Int tested against a Double column, or the reverse, gives Double; any other pair takes
    // the column's type, so Int against Int stays Int.
    common_type_ = mixed_numbers ? FldType_Double : right.type;
    set_int_info(info);
    return 0;
}

// Unlike the scalar node, this one is not constant even over an uncorrelated subquery, since its
// answer also depends on the tested value.
bool EXPR_QUERY_SET::IsConstExpr() {
    return false;
}

EXPR* EXPR_QUERY_SET::Child(int32_t) {
    return &tested(expr);
}

bool EXPR_QUERY_SET::RefersToOcc(const IdxHdl* occ) {
    return tested(expr).RefersToOcc(occ);
}

bool EXPR_QUERY_SET::SetupFtsList(FtsList& list, FtsSetupState* state) {
    return tested(expr).SetupFtsList(list, state);
}

// The operand is replaced in place if its own rewrite gives a new node; the null answer means the
// set test itself stays.
ExprPtr EXPR_QUERY_SET::Rewrite(EXPR*) {
    expr_replace(&expr, tested(expr).Rewrite(this));
    return nullptr;
}

EXPR* EXPR_QUERY_SET::BuildExprItem(ExprStack& stack) {
    gdebug_printf('Y', 3, "%sEXPR_QUERY_SET", BuildTracePrefix());
    // The tested expression must have been pushed before this node is built, as it is taken from
    // the stack here.
    ExprPtr operand = PopExprItem(stack);
    if (operand == nullptr)
        PANIC("nexpr");
    expr = std::move(operand);
    return this;
}

void EXPR_QUERY_SET::Dump(char* buffer, int* length) {
    tested(expr).Dump(buffer, length);
    if (not_flag)
        dump_append(buffer, length, "NOT ");
    // Only = ANY is written as IN: a negated one ends in "NOT IN (SELECT)", while cmp_type 1 with
    // all_flag gives "< ALL (SELECT)".
    if (all_flag || cmp_type != 3)
        dump_append(buffer, length, "%s %s ", CmpText(cmp_type), all_flag ? "ALL" : "ANY");
    else
        dump_append(buffer, length, "IN ");
    EXPR_QUERY::Dump(buffer, length);
}

int EXPR_QUERY_SET::CachedValueCount() {
    return cache == nullptr ? 0 : static_cast<int>(cache->count);
}

// The cache is read by offset, not by index, so a value can be reached only through the one before
// it: after n = 4 the caller may ask for 5, or for 0 to start over, and anything else panics.
VAL_ENTRY* EXPR_QUERY_SET::GetCachedValue(int n) {
    if (cache == nullptr)
        PANIC("cache");
    if (n == 0)
        val_offset = 0;
    else if (n < 0 || static_cast<uint32_t>(n) != val_last_index + 1)
        PANIC("index == val_last_index + 1");
    VAL_ENTRY* value = nullptr;
    uint32_t next = cache->set_val(&value, val_offset);
    // The position moves on only when set_val gives a nonzero next offset; otherwise the offset
    // and the last index keep their values.
    if (next != 0) {
        val_offset = next;
        val_last_index = static_cast<uint32_t>(n);
    }
    return value;
}
