// Formats of the format_date tests, shared with the fuzz loops as seeds.
#pragma once

namespace vrex_test {

struct TextCase {
    const char* format;
    const char* want;
};

// Flags, width and precision on a short text with a leading blank (%e of the 5th), on names and
// on the year.
inline constexpr TextCase kJustified[] = {
    {"%e", "05"},
    {"% e", " 5"},
    {"%-e", "5"},
    {"%3e", "  5"},
    {"%03e", "005"},
    {"%-3e", "5  "},
    {"% 3e", "  5"},
    {"%0e", "05"},
    {"%.1e", "5"},
    {"%.e", "05"},
    {"%0.1e", "5"},
    {"%03.1e", "005"},
    {"% .2e", "5"},
    {"%-05e", "5    "},
    {"%1e", " 5"},
    {"%.3B", "Jan"},
    {"%-.3B", "Jan"},
    {"%10B", "   January"},
    {"%-10B", "January   "},
    {"%010B", "000January"},
    {"%.0B", ""},
    {"%5.2B", "   Ja"},
    {"%-5.2B", "Ja   "},
    {"%2B", "January"},
    {"%-2B", "January"},
    {"%.20B", "January"},
    {"%6Y", "  2024"},
    {"%06Y", "002024"},
    {"%.2Y", "20"},
    {"%-6Y|", "2024  |"},
    {"%U", "01"},
    {"% U", " 1"},
    {"%-U", "1"},
    {"%4U", "   1"},
    {"%04U", "0001"},
    {"%.1U", "1"},
    {"%0d", "05"},
    {"%-d", "05"},
    {"%3a", "Fri"},
    {"%-4a|", "Fri |"},
    {"%00004d", "0005"},
    {"%0-5d", "%0-5d"},
};

inline constexpr TextCase kEscapes[] = {
    {"\\a\\b\\f\\n\\r\\t\\v", "\a\b\f\n\r\t\v"},
    {"\\101\\x41\\x4a\\x4A", "AAJJ"},
    {"\\1011", "\t"}, // four octal digits, 521 modulo 256
    {"\\7", "\a"},
    {"\\18", "\0018"}, // octal digits end at 8
    {"\\377", "\xff"},
    {"\\x4g", "\x04g"},
    {"\\xg", "xg"},
    {"\\x", "x"},
    {"\\x414", "A4"}, // at most two hex digits
    {"\\q\\\\\\\"", "q\\\""},
    {"\\%Y", "%Y"},     // an escaped percent sign starts no directive
    {"abc\\", "abc\\"}, // a final backslash stands for itself
    {"ab\\0cd", "ab"},  // a zero byte ends the text
    {"ab\\8cd", "ab"},
    {"ab\\400cd", "ab"},
    {"ab\\x0gh", "ab"},
    {"ab\\0%2000d", "ab"}, // nothing after the end is formatted
};

} // namespace vrex_test
