// zvdbsrv letters: which bytes are letters or digits and how a byte is upper-cased, in the charset
// the server announces (ISO 8859-1 or HP Roman-8), the letters the SQL engine's character tables have.
// Full-text words and case-insensitive keys use them, so the server finds what the engine folds.
//
// Threads: process-global and unguarded; the charset is chosen once at start-up, before the poll
// loop serves (ISO 8859-1 until then), and only read after that.
#pragma once

#include <string>

// Chooses the tables of charset (an unknown name gives ISO 8859-1).
void zv_letters_set(const std::string& charset);
// A letter or a digit.
bool zv_is_word_char(unsigned char c);
unsigned char zv_upper(unsigned char c);
