// The tokens of a format_date format: plain characters (escapes and "%%" resolved) and
// directives with their flags, width, precision and letter. Read the same way by the scan that
// decides the week-based year and by the output loop, so both see the same directives.
//
// Threads: pure functions.
#pragma once

#include <cstddef>

// Width and precision beyond this read as this, so that no digit string overflows; every
// width above the 1023-character work area fails anyway.
inline constexpr int kDateFormatNumberCap = 100000;

struct DateDirective {
    const char* start = nullptr; // the "%" in the format
    size_t length = 0;           // through the letter (or the format's end when it has none)
    bool left = false;           // "-": left-aligned
    char fill = '\0';            // '0', ' ' or '\0' for none
    int width = -1;              // -1: none
    int precision = -1;          // -1: none
    char letter = '\0';          // '\0' when the format ended before a letter
};

enum class FormatTokenKind { End, Char, Directive };

struct FormatToken {
    FormatTokenKind kind = FormatTokenKind::End;
    char ch = '\0'; // FormatTokenKind::Char: the byte to write (an escaped zero byte ends the text)
    DateDirective directive;
};

// The byte of the backslash escape whose text starts at *p (just after the backslash) and moves
// *p past it: a, b, f, n, r, t, v, x with 1 or 2 hexadecimal digits, up to 4 octal digits (none,
// as for an 8 or 9, gives the byte 0 and leaves the digit as text), else the byte itself. At the
// format's end it answers a backslash and does not move. STRINGFMT reads the same escapes.
char format_read_escape(const char** p);

// Reads the token at *p and moves *p behind it; never reads past the format's terminator.
FormatToken next_format_token(const char** p);
