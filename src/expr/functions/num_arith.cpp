// The arithmetic numeric functions: absolute value, sign, quotient and remainder, powers and
// logarithms, and the bit functions over 32-bit ints. Domain errors are reported, infinities
// and NaN are results like any other.
#include <cmath>

#include "expr/expr_status.h"
#include "expr/functions/num_funcs.h"

namespace {

int negative_argument(const char* function) {
    return EXPR_FAIL(Q_INVEXPR, "%s argument is negative", function);
}

int division_by_zero() {
    return EXPR_FAIL(Q_DIVBYZERO, "division by zero");
}

} // namespace

int num_abs(const NumIn& in, NumOut* out) {
    out->d = std::fabs(in.a);
    return 0;
}

int num_sign(const NumIn& in, NumOut* out) {
    out->i = in.a < 0 ? -1 : (in.a > 0 ? 1 : 0);
    return 0;
}

int num_exp(const NumIn& in, NumOut* out) {
    out->d = std::exp(in.a);
    return 0;
}

int num_log(const NumIn& in, NumOut* out) {
    if (in.a < 0)
        return negative_argument("LOG");
    out->d = std::log(in.a);
    return 0;
}

int num_log10(const NumIn& in, NumOut* out) {
    if (in.a < 0)
        return negative_argument("LOG10");
    out->d = std::log10(in.a);
    return 0;
}

int num_sqrt(const NumIn& in, NumOut* out) {
    if (in.a < 0)
        return negative_argument("SQRT");
    out->d = std::sqrt(in.a);
    return 0;
}

// The quotient truncated toward zero; a quotient of zero with different signs is minus zero.
int num_div(const NumIn& in, NumOut* out) {
    if (in.b == 0.0)
        return division_by_zero();
    double q = std::floor(std::fabs(in.a) / std::fabs(in.b));
    if ((in.a < 0) != (in.b < 0))
        q = -q;
    out->d = q;
    return 0;
}

int num_mod(const NumIn& in, NumOut* out) {
    if (in.b == 0.0)
        return division_by_zero();
    out->d = std::fmod(in.a, in.b);
    return 0;
}

// A negative base takes a whole exponent, so the result is always a number.
int num_pow(const NumIn& in, NumOut* out) {
    double y = in.b;
    if (in.a == 0.0 && y < 0)
        return EXPR_FAIL(Q_INVEXPR, "POWER(0, ...) argument 2 is negative");
    if (in.a < 0)
        y = std::floor(y);
    out->d = std::pow(in.a, y);
    return 0;
}

int num_band(const NumIn& in, NumOut* out) {
    out->i = in.ai & in.bi;
    return 0;
}

// Only the low five bits of the bit number count.
int num_bit(const NumIn& in, NumOut* out) {
    out->i = static_cast<int32_t>((static_cast<uint32_t>(in.ai) >> (in.bi & 31)) & 1u);
    return 0;
}
