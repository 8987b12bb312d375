// The trigonometric functions and the angle conversions. COS, SIN, TAN and COT bring an argument
// beyond one full turn back into it first; the inverse functions take their argument as it is,
// so they give the mathematical value (and NaN outside their domain).
#include <cmath>

#include "expr/expr_status.h"
#include "expr/functions/num_funcs.h"

namespace {

constexpr double kTwoPi = 6.283185307179586;

// An argument beyond one turn (strictly) reduced by fmod, which keeps its sign.
double turn(double x) {
    return std::fabs(x) > kTwoPi ? std::fmod(x, kTwoPi) : x;
}

} // namespace

int num_acos(const NumIn& in, NumOut* out) {
    out->d = std::acos(in.a);
    return 0;
}

int num_asin(const NumIn& in, NumOut* out) {
    out->d = std::asin(in.a);
    return 0;
}

int num_atan(const NumIn& in, NumOut* out) {
    out->d = std::atan(in.a);
    return 0;
}

int num_atan2(const NumIn& in, NumOut* out) {
    out->d = std::atan2(in.a, in.b);
    return 0;
}

int num_cos(const NumIn& in, NumOut* out) {
    out->d = std::cos(turn(in.a));
    return 0;
}

int num_sin(const NumIn& in, NumOut* out) {
    out->d = std::sin(turn(in.a));
    return 0;
}

int num_tan(const NumIn& in, NumOut* out) {
    out->d = std::tan(turn(in.a));
    return 0;
}

int num_cot(const NumIn& in, NumOut* out) {
    double t = std::tan(turn(in.a));
    if (t == 0.0)
        return EXPR_FAIL(Q_DIVBYZERO, "division by zero");
    out->d = 1.0 / t;
    return 0;
}

int num_deg(const NumIn& in, NumOut* out) {
    out->d = (in.a * 180.0) / kPi;
    return 0;
}

int num_rad(const NumIn& in, NumOut* out) {
    out->d = (in.a * kPi) / 180.0;
    return 0;
}
