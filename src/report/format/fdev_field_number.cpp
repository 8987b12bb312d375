// The columnar format's numbers and money under the current locale: fixed decimals, significant
// digits for FLOAT and DOUBLE, digit grouping, and the monetary sign and currency layout.
#include <cctype>
#include <climits>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <string>

#include "report/format/fdev_field.h"
#include "report/format/format_core.h"

namespace rpt {

namespace {

// Inserts sep into the integer digits (after an optional '-') by a localeconv grouping string:
// from the right, groups of the first size; each further entry is the next size, 0 repeats the
// last one, CHAR_MAX (or a negative size) stops grouping.
void group_digits(std::string& text, const std::string& sep, const char* grouping) {
    // A leading minus is left out of the count, so -123456 becomes -123,456 and not -,123,456.
    size_t start = !text.empty() && text[0] == '-' ? 1 : 0;
    size_t end = start;
    while (end < text.size() && std::isdigit(static_cast<unsigned char>(text[end])))
        ++end;
    int size = 0;
    const char* g = grouping;
    size_t cut = end;
    for (;;) {
        // At the end of the string g stays on the NUL and size keeps its last value. Sizes 3 then
        // 2 turn 1234567 into 12,34,567: cut goes from 7 to 4 to 2, and the 2 digits left end the
        // loop.
        if (*g != '\0') {
            if (*g == CHAR_MAX || *g < 0)
                return;
            size = *g++;
        }
        // An equal count stops too, or 123 would get a separator in front; an empty grouping
        // string leaves size at 0 and ends here.
        if (size <= 0 || cut - start <= static_cast<size_t>(size))
            return;
        cut -= static_cast<size_t>(size);
        text.insert(cut, sep);
    }
}

} // namespace

int FDev_FIELD::FormatNumber(DbStmt& stmt, const Format& fmt, double value, int digits, char* buf, int size) {
    const struct lconv* lc = std::localeconv();
    std::string text = print_fixed(value, fmt.decimals, digits, lc->decimal_point);
    bool grouped = fmt.grouping == FMT_OPT_ON && lc->thousands_sep[0] != '\0';
    const std::string plain = text;
    if (grouped)
        group_digits(text, std::string(1, lc->thousands_sep[0]), lc->grouping);
    // Separators are given up before the value is: 1234567 in width 8 does not fit as 1,234,567
    // but does as plain digits. In width 6 neither fits and the field shows the overflow text.
    if (!IsLinearList(stmt) && fmt.width >= 0 && static_cast<int>(text.size()) > fmt.width) {
        if (!grouped || static_cast<int>(plain.size()) > fmt.width)
            return FormatOverflow(stmt, fmt, buf, size);
        text = plain;
    }
    return PutField(stmt, fmt, buf, size, text.c_str(), static_cast<int>(text.size()));
}

int FDev_FIELD::FormatMoney(DbStmt& stmt, const Format& fmt, double value, int digits, char* buf, int size) {
    const struct lconv* lc = std::localeconv();
    std::string number = print_fixed(value, fmt.decimals, digits, lc->decimal_point);
    bool negative = false;
    if (!number.empty() && number[0] == '-') {
        number.erase(0, 1);
        negative = true; // print_fixed leaves no minus before a zero
    }
    // Must run before grouping, as the first non-digit is taken for the decimal point. The point
    // may be several bytes long, so everything up to the next digit is replaced.
    if (fmt.decimals > 0 && lc->mon_decimal_point[0] != '\0') {
        size_t point = number.find_first_not_of("0123456789");
        if (point != std::string::npos) {
            size_t after = number.find_first_of("0123456789", point);
            number.replace(point, (after == std::string::npos ? number.size() : after) - point,
                           lc->mon_decimal_point);
        }
    }
    if ((fmt.grouping == FMT_OPT_DEFAULT || fmt.grouping == FMT_OPT_ON) && lc->mon_thousands_sep[0] != '\0')
        group_digits(number, lc->mon_thousands_sep, lc->mon_grouping);

    std::string sign = negative ? lc->negative_sign : lc->positive_sign;
    // Without this, a locale with an empty negative sign, such as the C locale, would print -5 as
    // 5.
    if (negative && sign.empty())
        sign = "-";
    char sign_posn = negative ? lc->n_sign_posn : lc->p_sign_posn;
    char cs_precedes = negative ? lc->n_cs_precedes : lc->p_cs_precedes;
    char sep_by_space = negative ? lc->n_sep_by_space : lc->p_sep_by_space;
    // CHAR_MAX means the locale gives no value; then the sign leads, the symbol follows the number
    // and no blank separates them.
    if (sign_posn == CHAR_MAX)
        sign_posn = 1;
    if (cs_precedes == CHAR_MAX)
        cs_precedes = 0;
    if (sep_by_space == CHAR_MAX)
        sep_by_space = 0;
    std::string currency;
    std::string blank;
    if (fmt.currency == FMT_OPT_ON) {
        currency = lc->currency_symbol;
        if (sep_by_space != 0)
            blank = " ";
    }
    // Positions 3 and 4 tie the sign to the symbol: with a leading $ and no blank they give -$5.00
    // and $-5.00.
    const std::string before = sign_posn == 3 ? sign : std::string();
    const std::string after = sign_posn == 4 ? sign : std::string();
    std::string core = cs_precedes != 0 ? before + currency + blank + after + number
                                        : number + before + blank + currency + after;
    // Position 0 uses parentheses in place of a sign string; 3 and 4 already have the sign inside
    // core.
    std::string text = sign_posn == 0   ? "(" + core + ")"
                       : sign_posn == 1 ? sign + core
                       : sign_posn == 2 ? core + sign
                                        : core;
    if (!IsLinearList(stmt) && fmt.width >= 0 && static_cast<int>(text.size()) > fmt.width)
        return FormatOverflow(stmt, fmt, buf, size);
    return PutField(stmt, fmt, buf, size, text.c_str(), static_cast<int>(text.size()));
}

} // namespace rpt
