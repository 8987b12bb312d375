// The format language of STRINGFMT: plain bytes, "%%", backslash escapes of our own and printf
// conversions ("%" flags width precision length letter). format_scan walks a format once and
// hands each piece to a sink, so evaluation (which writes) and the width estimate (which
// counts) read the language the same way. Conversions are rebuilt from their parsed parts only,
// so nothing of a format reaches printf but flags, a bounded width and precision and a letter
// printf is given a matching value for.
//
// Threads: no shared state.
#pragma once

#include <cstddef>
#include <cstdint>

#include "calendar/date_format_lex.h"

// How a conversion letter reads its value.
enum class FmtRead : uint8_t {
    Int,    // d i o u x X, read as a 32-bit int
    Char,   // c C, the int's low byte
    Double, // e E f g G
    String, // s S
    Other,  // any other letter: the value is taken, the conversion text copied as written
};

// The widest conversion a result can hold, and the precision beyond which none changes a result.
inline constexpr int32_t FMT_WIDTH_MAX = 1023;
inline constexpr int32_t FMT_PRECISION_MAX = 1024;

struct FmtConversion {
    const char* spec = nullptr; // flags, width and precision as written (after "%")
    size_t spec_len = 0;
    char flags[6] = {};     // each flag once, in the order of first appearance
    int32_t width = -1;     // -1: none; saturates far above FMT_WIDTH_MAX
    int32_t precision = -1; // -1: none; a "." alone is 0
    char letter = '\0';
    FmtRead read = FmtRead::Other;
    char printf_letter = '\0'; // the printf conversion of letters that are read

    // The printf format of the conversion: "%" flags width "." precision letter, with the
    // precision held at FMT_PRECISION_MAX (the width must be at most FMT_WIDTH_MAX).
    void PrintfFormat(char (&out)[24]) const;
};

// Parses the conversion whose text starts at p (just after "%", which is not "%%"); false when
// the format ends inside it. *next is set past the letter.
bool fmt_conversion(const char* p, FmtConversion* conv, const char** next);

// Walks format (NUL-terminated) with values values at hand. The sink's calls, in format order:
//   int  Byte(char c)                    a plain byte, "%%" or an escape
//   int  Convert(const FmtConversion&, int32_t index)  a conversion of a read letter, value index
//   int  Literal(const FmtConversion&)   a conversion of another letter (its value is taken)
//   int  Rest(const char* text)          "%" and all after it, unchanged: the first conversion
//                                        without a value, or one the format ends inside
// A nonzero answer stops the walk and is returned. A format ending in a backslash gives one.
template <class Sink> int format_scan(const char* format, int32_t values, Sink& sink) {
    const char* p = format;
    int32_t next_value = 0;
    while (*p != '\0') {
        int rc = 0;
        if (*p == '\\') {
            if (p[1] == '\0')
                return sink.Byte('\\');
            p++;
            rc = sink.Byte(format_read_escape(&p));
        } else if (*p != '%') {
            rc = sink.Byte(*p++);
        } else if (p[1] == '%') {
            rc = sink.Byte('%');
            p += 2;
        } else {
            FmtConversion conv;
            const char* after = nullptr;
            if (next_value >= values || !fmt_conversion(p + 1, &conv, &after))
                return sink.Rest(p);
            int32_t index = next_value++;
            rc = conv.read == FmtRead::Other ? sink.Literal(conv) : sink.Convert(conv, index);
            p = after;
        }
        if (rc != 0)
            return rc;
    }
    return 0;
}
