// The current character set: case-mapping and character-class tables, case shifts and the
// letter test of the engine's 8-bit text (ISO 8859-1 or HP Roman-8).
//
// The session picks the set once with nls_set_charset before any text is handled; the shift
// functions and nls_isalpha stop the process when no set has been picked.
// Threads: process-global and unguarded; one thread at a time uses the engine.
#pragma once

#include <cstddef>

// Class bits of ctype_is.
inline constexpr unsigned char NLS_ALPHA = 1;
inline constexpr unsigned char NLS_DIGIT = 2;
inline constexpr unsigned char NLS_SPACE = 4;
inline constexpr unsigned char NLS_PRINT = 8;

// The current tables (256 entries each); null until the first nls_set_charset.
extern const unsigned char* ctype_upshift;
extern const unsigned char* ctype_downshift;
extern const unsigned char* ctype_is;

// "HPROMAN8" selects HP Roman-8 and returns "roman8"; "ISO8859-1" selects ISO 8859-1; any other
// name, null included, selects the ISO 8859-1 shift tables but keeps the class table. Names are
// compared without regard to case. Returns the set's file-name form ("roman8" or "iso88591").
const char* nls_set_charset(const char* name);

// The file-name form of the current set ("iso88591" before any selection).
const char* nls_charset_name();

// Upper-cases the NUL-terminated src into dst (which may be src) and terminates it; returns the
// address of dst's NUL.
char* nls_upshift(char* dst, const char* src);
// Upper-cases n bytes, no terminator; returns dst + n.
char* nls_upshift_n(char* dst, const char* src, size_t n);
// Lower-cases like nls_upshift.
char* nls_downshift(char* dst, const char* src);

// 1 when the low 8 bits of c are a letter or a digit of the current set, else 0.
int nls_isalpha(int c);
