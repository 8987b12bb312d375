// dump_append and the "C" texts of numbers.
#include "expr/dump_text.h"

#include <charconv>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>

// Formats printf-style pieces and numbers as text. A null buffer only advances the length, so one
// run can measure and a second can write into memory of that size plus a terminator.
void dump_append(char* buffer, int* length, const char* fmt, ...) {
    char scratch[8192];
    va_list ap;
    va_start(ap, fmt);
    va_list again;
    // The first vsnprintf uses up ap, so a second pass needs its own copy.
    va_copy(again, ap);
    int n = std::vsnprintf(scratch, sizeof scratch, fmt, ap);
    va_end(ap);
    if (n < 0) {
        va_end(again);
        return;
    }
    const char* piece = scratch;
    std::unique_ptr<char[]> big;
    // n leaves out the terminator: 8191 still fits, 8192 goes to the heap.
    if (static_cast<size_t>(n) >= sizeof scratch) {
        big = std::make_unique<char[]>(static_cast<size_t>(n) + 1);
        std::vsnprintf(big.get(), static_cast<size_t>(n) + 1, fmt, again);
        piece = big.get();
    }
    va_end(again);
    if (buffer != nullptr)
        std::memcpy(buffer + *length, piece, static_cast<size_t>(n) + 1);
    *length += n;
}

void int_text(int32_t v, char (&buf)[NUMBER_TEXT_SIZE]) {
    // to_chars writes no terminator, so the last byte is held back for it.
    auto r = std::to_chars(buf, buf + NUMBER_TEXT_SIZE - 1, v);
    *r.ptr = '\0';
}

void double_text(double x, char (&buf)[NUMBER_TEXT_SIZE]) {
    // to_chars with a precision writes exactly what printf's "%.14g" writes in the "C" locale.
    auto r = std::to_chars(buf, buf + NUMBER_TEXT_SIZE - 1, x, std::chars_format::general, 14);
    *r.ptr = '\0';
}
