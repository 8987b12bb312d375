// Comparison, addition with its normalising and rounding, sign, negation and the fatal stop.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "report/decimal/decimal.h"

namespace rpt {

namespace {

// The count alone marks a zero; exponent, sign byte and digits are not looked at. A null also has
// count 0 in DEC_NULL, so the routines below test dec_is_null before they ask this.
bool is_zero(const Decimal& d) {
    return d.count == 0;
}

// Positions past the digits in use read as 0, so values that differ only in trailing zero digits
// compare and add alike.
int digit_at(const Decimal& d, int i) {
    return i < dec_used_digits(d) ? d.digits[i] : 0;
}

// -1, 0 or 1 comparing |a| and |b| (both non-zero).
int compare_magnitude(const Decimal& a, const Decimal& b) {
    // The exponent decides alone, which holds only while the first digit of both is non-zero: 100
    // is exponent 2 with digit 1 and beats 99, exponent 1 with digit 99.
    if (a.exponent != b.exponent)
        return a.exponent > b.exponent ? 1 : -1;
    for (int i = 0; i < DEC_MAX_DIGITS; ++i) {
        int x = digit_at(a, i), y = digit_at(b, i);
        if (x != y)
            return x > y ? 1 : -1;
    }
    return 0;
}

} // namespace

// A null passes this check, so a caller still has to test for it separately.
bool dec_is_valid(const Decimal& d) {
    if (d.sign != DEC_POSITIVE && d.sign != DEC_NEGATIVE && d.sign != DEC_NULL_SIGN)
        return false;
    if (d.count > DEC_MAX_DIGITS || d.exponent < DEC_MIN_EXPONENT || d.exponent > DEC_MAX_EXPONENT)
        return false;
    for (int i = 0; i < d.count; ++i)
        if (d.digits[i] > 99)
            return false;
    return true;
}

// Does not return, so code after DEC_FATAL_NULL may rely on a non-null operand.
void math_fatal(int code, const char* file, int line) {
    std::fprintf(stderr, "fatal math error cc #%d\n", code);
    std::fprintf(stderr, "file = %s, line = %d\n", file, line);
    std::abort();
}

int dec_sign(const Decimal& d) {
    if (dec_is_null(d))
        DEC_FATAL_NULL();
    if (is_zero(d))
        return 0;
    return d.sign == DEC_NEGATIVE ? -1 : 1;
}

void dec_negate(const Decimal& d, Decimal* out) {
    if (dec_is_null(d))
        DEC_FATAL_NULL();
    // Flipping the sign byte of a zero would leave a negative zero, hence the canonical one.
    if (is_zero(d)) {
        *out = DEC_ZERO;
        return;
    }
    *out = d;
    out->sign = d.sign == DEC_NEGATIVE ? DEC_POSITIVE : DEC_NEGATIVE;
}

int deccmp(const Decimal& a, const Decimal& b) {
    if (dec_is_null(a) || dec_is_null(b))
        return -2;
    bool za = is_zero(a), zb = is_zero(b);
    if (za && zb)
        return 0;
    // A zero counts as positive whatever its sign byte says.
    bool na = !za && a.sign == DEC_NEGATIVE, nb = !zb && b.sign == DEC_NEGATIVE;
    if (na != nb)
        return na ? -1 : 1;
    // The signs agree here and a zero counts as positive, so a zero can only face a positive value
    // and is the smaller.
    int mag;
    if (za)
        mag = -1;
    else if (zb)
        mag = 1;
    else
        mag = compare_magnitude(a, b);
    // Between two negatives the larger magnitude is the smaller number: for -5 and -3 mag is 1 and
    // the result -1.
    return na ? -mag : mag;
}

int dec_normalise(int exponent, uint8_t sign, int carry, const uint8_t work[9], Decimal* out) {
    uint8_t w[9];
    std::memcpy(w, work, sizeof w);
    if (carry != 0) {
        // The ninth position falls off; the old eighth becomes the guard digit.
        std::memmove(w + 1, w, 8);
        // The carry becomes the first digit and the exponent grows to match: 60 + 50 at exponent 1
        // arrives as 10 with carry 1 and becomes digits 1, 10 at exponent 2.
        w[0] = static_cast<uint8_t>(carry);
        ++exponent;
    } else {
        int lead = 0;
        while (lead < 9 && w[lead] == 0)
            ++lead;
        if (lead == 9) {
            *out = DEC_ZERO;
            return DEC_OK;
        }
        // A subtraction can empty the leading positions. 1 - 0.01 arrives as 0, 99 at exponent 1
        // and becomes 99 at exponent 0, which keeps the first digit non-zero as compare_magnitude
        // needs.
        if (lead > 0) {
            std::memmove(w, w + lead, 9 - lead);
            std::memset(w + 9 - lead, 0, lead);
            exponent -= lead;
        }
    }
    // The sign is held apart, so rounding up the magnitude takes halves away from zero. If all
    // eight digits are 99 they turn to 0 and the value becomes a single 1, one exponent higher.
    if (w[8] >= 50) {
        int i = 7;
        while (i >= 0 && w[i] == 99)
            w[i--] = 0;
        if (i >= 0) {
            ++w[i];
        } else {
            w[0] = 1;
            ++exponent;
        }
    }
    int count = DEC_MAX_DIGITS;
    while (count > 0 && w[count - 1] == 0)
        --count;
    out->sign = sign;
    out->count = static_cast<uint8_t>(count);
    std::memset(out->digits, 0, sizeof out->digits);
    std::memcpy(out->digits, w, count);
    int rc = DEC_OK;
    // Only the exponent is clamped and the digits stay, so the result is usable only when the code
    // is DEC_OK.
    if (exponent > DEC_MAX_EXPONENT) {
        exponent = DEC_MAX_EXPONENT;
        rc = DEC_OVERFLOW;
    } else if (exponent < DEC_MIN_EXPONENT) {
        exponent = DEC_MIN_EXPONENT;
        rc = DEC_UNDERFLOW;
    }
    out->exponent = static_cast<int16_t>(exponent);
    return rc;
}

int decadd_core(const Decimal& a, const Decimal& b, Decimal* out) {
    if (dec_is_null(a) || dec_is_null(b)) {
        *out = DEC_NULL;
        return DEC_OK;
    }
    if (is_zero(a)) {
        *out = b;
        return DEC_OK;
    }
    if (is_zero(b)) {
        *out = a;
        return DEC_OK;
    }
    int mag = compare_magnitude(a, b);
    bool subtract = (a.sign == DEC_NEGATIVE) != (b.sign == DEC_NEGATIVE);
    if (mag == 0 && subtract) {
        *out = DEC_ZERO;
        return DEC_OK;
    }
    // q is the operand of larger magnitude; it gives the result its exponent and sign.
    const Decimal& q = mag >= 0 ? a : b;
    const Decimal& r = mag >= 0 ? b : a;
    int gap = q.exponent - r.exponent;
    // At a gap of 9 the first digit of r would land past the guard position; at 8 it still reaches
    // the guard and can affect the rounding.
    if (gap >= 9) {
        *out = q;
        return DEC_OK;
    }
    int w[9] = {};
    for (int i = 0; i < DEC_MAX_DIGITS; ++i)
        w[i] = digit_at(q, i);
    int carry = 0;
    for (int pos = 8; pos >= 0; --pos) {
        // Digit i of r lines up with position i + gap of q; digits that land past the guard
        // position are left out.
        int ri = pos - gap;
        int rd = ri >= 0 && ri < dec_used_digits(r) ? r.digits[ri] : 0;
        int v = subtract ? w[pos] - rd - carry : w[pos] + rd + carry;
        if (subtract) {
            // For 1 - 0.01, position 1 gives 0 - 1 = -1, stored as 99 with a borrow, and position
            // 0 then gives 1 - 0 - 1 = 0.
            carry = v < 0 ? 1 : 0;
            if (v < 0)
                v += 100;
        } else {
            carry = v >= 100 ? 1 : 0;
            if (v >= 100)
                v -= 100;
        }
        w[pos] = v;
    }
    // |q| >= |r|, so a subtraction never borrows out of the first position.
    uint8_t work[9];
    for (int i = 0; i < 9; ++i)
        work[i] = static_cast<uint8_t>(w[i]);
    return dec_normalise(q.exponent, q.sign, subtract ? 0 : carry, work, out);
}

} // namespace rpt
