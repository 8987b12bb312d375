// The format tokens: backslash escapes, "%%" and directives.
#include "calendar/date_format_lex.h"

#include "calendar/c_number.h"

namespace {

int hex_value(char c) {
    if (is_c_digit(c))
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// The character an escape writes; *p stands after the backslash and moves past the escape.
char read_escape(const char** p) {
    const char* s = *p;
    char c = *s;
    switch (c) {
    case '\0': // a backslash that ends the format stands for itself
        // *p is left on the terminator, so the next token read is End.
        return '\\';
    case 'a':
        *p = s + 1;
        return '\a';
    case 'b':
        *p = s + 1;
        return '\b';
    case 'f':
        *p = s + 1;
        return '\f';
    case 'n':
        *p = s + 1;
        return '\n';
    case 'r':
        *p = s + 1;
        return '\r';
    case 't':
        *p = s + 1;
        return '\t';
    case 'v':
        *p = s + 1;
        return '\v';
    case 'x': {
        int high = hex_value(s[1]);
        // Without a hexadecimal digit only the x is consumed: "\xg" writes "xg".
        if (high < 0) {
            *p = s + 1;
            return 'x';
        }
        // s[2] is read only once s[1] proved to be a digit, so the terminator is never passed.
        int low = hex_value(s[2]);
        if (low < 0) {
            *p = s + 2;
            return static_cast<char>(high);
        }
        *p = s + 3;
        return static_cast<char>(high * 16 + low);
    }
    default:
        break;
    }
    if (c == '8' || c == '9') // no octal digit: a zero byte, and the digit stays as text
        return '\0';
    if (is_c_digit(c)) {
        int value = 0;
        int digits = 0;
        // The first digit is read again here, as s still points at it. Four digits can pass a
        // byte, and the low eight bits count: \1234 is 668, which writes 156.
        while (digits < 4 && s[digits] >= '0' && s[digits] <= '7') {
            value = value * 8 + (s[digits] - '0');
            ++digits;
        }
        *p = s + digits;
        return static_cast<char>(value & 0xff);
    }
    *p = s + 1;
    // An escaped percent sign comes out here as a plain character, so it starts no directive.
    return c;
}

// A decimal number at *p, capped; moves *p past its digits.
int read_decimal(const char** p) {
    int value = 0;
    const char* s = *p;
    for (; is_c_digit(*s); ++s) {
        value = value * 10 + (*s - '0');
        // Capping after each digit keeps the next step at 1000009 or less, so a digit string of
        // any length cannot overflow.
        if (value > kDateFormatNumberCap)
            value = kDateFormatNumberCap;
    }
    *p = s;
    return value;
}

} // namespace

char format_read_escape(const char** p) {
    return read_escape(p);
}

FormatToken next_format_token(const char** p) {
    FormatToken token;
    const char* s = *p;
    // *p does not move at the end, so further calls keep answering End.
    if (*s == '\0')
        return token;
    if (*s == '\\') {
        ++s;
        token.kind = FormatTokenKind::Char;
        token.ch = read_escape(&s);
        *p = s;
        return token;
    }
    if (*s != '%' || s[1] == '%') {
        token.kind = FormatTokenKind::Char;
        token.ch = *s;
        *p = s + (*s == '%' ? 2 : 1);
        return token;
    }
    token.kind = FormatTokenKind::Directive;
    DateDirective& d = token.directive;
    d.start = s++;
    // The order is fixed: "-", one fill character, width, precision. In "%0-5d" the "-" comes too
    // late and is taken as the letter, which leaves "5d" as plain text.
    if (*s == '-') {
        d.left = true;
        ++s;
    }
    if (*s == '0' || *s == ' ')
        d.fill = *s++;
    if (is_c_digit(*s))
        d.width = read_decimal(&s);
    // A point without digits leaves the precision at -1, as if it were not there.
    if (*s == '.') {
        ++s;
        if (is_c_digit(*s))
            d.precision = read_decimal(&s);
    }
    d.letter = *s;
    // The terminator is neither passed nor counted: "%-5" at the format's end has length 3 and
    // letter '\0'.
    if (*s != '\0')
        ++s;
    d.length = static_cast<size_t>(s - d.start);
    *p = s;
    return token;
}
