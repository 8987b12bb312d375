// The value arithmetic + - * / and unary minus, for every pair of Int, Double, Date, Time and
// Timestamp values. A number meets a date as its day number (a time or timestamp as its seconds,
// cut to 32 bits against an Int); two dates combine their seconds. An Int result that does not fit
// in 32 bits fails with Q_OVERFLOW rather than wrapping into a wrong number; 64-bit seconds wrap,
// so no operand pair can trap; a NULL operand makes the result NULL by each cell's rule.
#include <cstdint>

#include "engine/util/panic.h"
#include "expr/expr_status.h"
#include "expr/values/val_entry.h"
#include "expr/values/val_numbers.h"
#include "expr/values/val_setup.h"

namespace {

enum class Op { Add, Sub, Mul, Div };

const char* refusal(Op op) {
    switch (op) {
    case Op::Add:
        return "'+' operator requires numeric arguments";
    case Op::Sub:
        return "'-' operator requires numeric arguments";
    case Op::Mul:
        return "'*' operator requires numeric arguments";
    default:
        return "'/' operator requires numeric arguments";
    }
}

// Null of an operand: Ints and Doubles answer from their mark, which is what their (inherited)
// Null does, without the virtual call on every row; other types ask Null.
bool null_of(VAL_ENTRY* v) {
    return is_int_or_double(v->ValType()) ? v->null_flag != 0 : v->Null();
}

bool explicit_null(VAL_ENTRY* v) {
    return is_xtime_type(v->ValType()) && static_cast<XTIME_VAL_ENTRY*>(v)->explicit_null != 0;
}

xtime_t secs(VAL_ENTRY* v) {
    return v->Null() ? 0 : static_cast<XTIME_VAL_ENTRY*>(v)->value;
}

// The operand as an int: an Int's value, a date's day number, a time's seconds cut to 32 bits.
int32_t as_int(VAL_ENTRY* v) {
    switch (v->ValType()) {
    case FldType_Int:
        return static_cast<INT_VAL_ENTRY*>(v)->value;
    case FldType_Date:
        return day_number(secs(v));
    default:
        return low32(secs(v));
    }
}

// The operand as a double: a number's value, a date's day number, a time's seconds.
double as_double(VAL_ENTRY* v) {
    switch (v->ValType()) {
    case FldType_Int:
        return static_cast<INT_VAL_ENTRY*>(v)->value;
    case FldType_Double:
        return static_cast<DOUBLE_VAL_ENTRY*>(v)->value;
    case FldType_Date:
        return day_number(secs(v));
    default:
        return static_cast<double>(secs(v));
    }
}

const char* op_sign(Op op) {
    switch (op) {
    case Op::Add:
        return "+";
    case Op::Sub:
        return "-";
    case Op::Mul:
        return "*";
    default:
        return "/";
    }
}

// a op b for a nonzero divisor; false when the result does not fit in 32 bits (the quotient of
// -2147483648 / -1 included).
bool int_op(Op op, int32_t a, int32_t b, int32_t* out) {
    switch (op) {
    case Op::Add:
        return !__builtin_add_overflow(a, b, out);
    case Op::Sub:
        return !__builtin_sub_overflow(a, b, out);
    case Op::Mul:
        return !__builtin_mul_overflow(a, b, out);
    default:
        if (b == -1)
            return !__builtin_sub_overflow(0, a, out);
        *out = a / b;
        return true;
    }
}

int int_overflow(Op op, int32_t a, int32_t b) {
    return EXPR_FAIL(Q_OVERFLOW, "integer overflow: %d %s %d", a, op_sign(op), b);
}

int64_t secs_op(Op op, int64_t a, int64_t b) {
    uint64_t ua = static_cast<uint64_t>(a), ub = static_cast<uint64_t>(b);
    switch (op) {
    case Op::Add:
        return static_cast<int64_t>(ua + ub);
    case Op::Sub:
        return static_cast<int64_t>(ua - ub);
    case Op::Mul:
        return static_cast<int64_t>(ua * ub);
    default:
        return b == -1 ? static_cast<int64_t>(0u - ua) : a / b;
    }
}

double double_op(Op op, double a, double b) {
    switch (op) {
    case Op::Add:
        return a + b;
    case Op::Sub:
        return a - b;
    case Op::Mul:
        return a * b;
    default:
        return a / b;
    }
}

// The type two dates, times or timestamps give: Date with Date, Time with Time, else Timestamp.
FieldType xtime_result(FieldType l, FieldType r) {
    return l == r && l != FldType_Timestamp ? l : FldType_Timestamp;
}

int divide_by_zero() {
    return EXPR_FAIL(Q_DIVBYZERO, "division by zero");
}

int arith(Op op, VAL_ENTRY* left, VAL_ENTRY* right, ValPtr* result, FieldType type) {
    if (right == nullptr)
        PANIC("right");
    right = resolve_param(right);
    FieldType lt = left->ValType();
    FieldType rt = right->ValType();
    bool lnum = is_int_or_double(lt), rnum = is_int_or_double(rt);
    if ((!lnum && !is_xtime_type(lt)) || (!rnum && !is_xtime_type(rt)))
        return EXPR_FAIL(Q_INVEXPR, "%s", refusal(op));

    if (lt == FldType_Int && rt == FldType_Int && (type == FldType_Invalid || type == FldType_Int) &&
        left->null_flag == 0 && right->null_flag == 0) {
        // Two Int values, the common case of every row: the cell rule below, with the result set
        // in place when it already is an Int.
        int32_t a = static_cast<INT_VAL_ENTRY*>(left)->value;
        int32_t b = static_cast<INT_VAL_ENTRY*>(right)->value;
        if (op == Op::Div && b == 0)
            return divide_by_zero();
        int32_t v;
        if (!int_op(op, a, b, &v))
            return int_overflow(op, a, b);
        if (!set_number_in_place<INT_VAL_ENTRY>(result, FldType_Int, v))
            VAL_ENTRY::SetResult(result, type, static_cast<int>(v));
        return 0;
    }
    bool lnull = null_of(left), rnull = null_of(right);
    bool is_null;
    FieldType natural;
    if (lnum || rnum) {
        // A number with a number or a date: the date counts as 0 when NULL, unless it was made
        // NULL explicitly; a number divided by any NULL is NULL.
        if (lnum && rnum)
            is_null = lnull || rnull;
        else if (lnum)
            is_null = lnull || explicit_null(right) || (op == Op::Div && rnull);
        else
            is_null = rnull || explicit_null(left);
        natural = (lt == FldType_Double || rt == FldType_Double) ? FldType_Double : FldType_Int;
    } else {
        is_null = lnull || rnull;
        natural = xtime_result(lt, rt);
    }
    if (is_null) {
        VAL_ENTRY::SetResult(result, type != FldType_Invalid ? type : natural);
        return 0;
    }
    if (natural == FldType_Int) {
        int32_t a = as_int(left), b = as_int(right);
        if (op == Op::Div && b == 0)
            return divide_by_zero();
        int32_t v;
        if (!int_op(op, a, b, &v))
            return int_overflow(op, a, b);
        VAL_ENTRY::SetResult(result, type, static_cast<int>(v));
    } else if (natural == FldType_Double) {
        double b = as_double(right);
        if (op == Op::Div && b == 0.0)
            return divide_by_zero();
        VAL_ENTRY::SetResult(result, type, double_op(op, as_double(left), b));
    } else {
        xtime_t b = secs(right);
        if (op == Op::Div && b == 0)
            return divide_by_zero();
        xtime_t v = secs_op(op, secs(left), b);
        if (natural == FldType_Date)
            VAL_ENTRY::SetResult(result, type, DateVal{v});
        else if (natural == FldType_Time)
            VAL_ENTRY::SetResult(result, type, TimeVal{v});
        else
            VAL_ENTRY::SetResult(result, type, TimestampVal{v});
    }
    return 0;
}

} // namespace

int VAL_ENTRY::Add(VAL_ENTRY* right, ValPtr* result, FieldType type) {
    return arith(Op::Add, this, right, result, type);
}

int VAL_ENTRY::Sub(VAL_ENTRY* right, ValPtr* result, FieldType type) {
    return arith(Op::Sub, this, right, result, type);
}

int VAL_ENTRY::Mul(VAL_ENTRY* right, ValPtr* result, FieldType type) {
    return arith(Op::Mul, this, right, result, type);
}

int VAL_ENTRY::Div(VAL_ENTRY* right, ValPtr* result, FieldType type) {
    return arith(Op::Div, this, right, result, type);
}

int VAL_ENTRY::Neg(ValPtr* result, FieldType type) {
    FieldType own = ValType();
    if (!is_int_or_double(own) && !is_xtime_type(own))
        return EXPR_FAIL(Q_INVEXPR, "negation operator requires numeric argument");
    if (Null()) {
        SetResult(result, type != FldType_Invalid ? type : own);
        return 0;
    }
    switch (own) {
    case FldType_Int: {
        int32_t v = static_cast<INT_VAL_ENTRY*>(this)->value;
        if (v == INT32_MIN)
            return EXPR_FAIL(Q_OVERFLOW, "integer overflow: -(%d)", v);
        SetResult(result, type, static_cast<int>(-v));
        break;
    }
    case FldType_Double:
        SetResult(result, type, -static_cast<DOUBLE_VAL_ENTRY*>(this)->value);
        break;
    case FldType_Date:
        SetResult(result, type, DateVal{secs_op(Op::Sub, 0, secs(this))});
        break;
    case FldType_Time:
        SetResult(result, type, TimeVal{secs_op(Op::Sub, 0, secs(this))});
        break;
    default:
        SetResult(result, type, TimestampVal{secs_op(Op::Sub, 0, secs(this))});
        break;
    }
    return 0;
}
