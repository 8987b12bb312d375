// Rounding to whole numbers and to decimal digits. The scale factors 10^k are made once by the
// repeated multiplication by 10 that defines the results, so each row costs a table look-up and
// not a loop per digit.
#include <array>
#include <cmath>

#include "expr/functions/num_funcs.h"
#include "expr/values/val_numbers.h"

namespace {

// Beyond 10^308 the factor is infinite.
constexpr int kMaxDigits = 308;

const std::array<double, kMaxDigits + 1>& factors() {
    static const std::array<double, kMaxDigits + 1> table = [] {
        std::array<double, kMaxDigits + 1> f{};
        f[0] = 1.0;
        for (int k = 1; k <= kMaxDigits; k++)
            f[k] = f[k - 1] * 10.0;
        return f;
    }();
    return table;
}

// The value itself when no digit can be cut from it; a zero is plus zero.
double uncut(double x) {
    return x == 0.0 ? 0.0 : x;
}

} // namespace

double num_round_digits(double x, int32_t n, bool round) {
    if (!std::isfinite(x))
        return x;
    double m = std::fabs(x);
    double c;
    if (n >= 0) {
        if (n > kMaxDigits)
            return uncut(x);
        double d = factors()[static_cast<size_t>(n)];
        double scaled = d * m;
        if (std::isinf(scaled))
            return uncut(x);
        c = (round ? std::floor(scaled + 0.5) : std::floor(scaled)) / d;
    } else {
        if (n < -kMaxDigits)
            return 0.0;
        double d = factors()[static_cast<size_t>(-n)];
        c = (round ? std::floor(m / d + 0.5) : std::floor(m / d)) * d;
    }
    if (c > 0 && x < 0)
        c = -c;
    return c;
}

int num_round(const NumIn& in, NumOut* out) {
    out->d = num_round_digits(in.a, in.bi, true);
    return 0;
}

int num_trunc(const NumIn& in, NumOut* out) {
    out->d = num_round_digits(in.a, in.bi, false);
    return 0;
}

int num_ceil(const NumIn& in, NumOut* out) {
    out->i = double_to_int32(std::ceil(in.a));
    return 0;
}

int num_floor(const NumIn& in, NumOut* out) {
    out->i = double_to_int32(std::floor(in.a));
    return 0;
}
