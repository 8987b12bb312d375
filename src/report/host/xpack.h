// Packing of a row into one string for the language runtime: each value as an item head
// (type letter, name, "~column~") and "length~text", the row closed by '$'.
//
// Threads: any.
#pragma once

#include <cstddef>

namespace rpt {

// Heads longer than this work area do not fit whatever the room.
inline constexpr size_t XPACK_NAME_MAX = 256;

// Writes the head: type, then prefix and the name's first letter in lower case when a prefix is
// given, else the first letter in upper case, then the rest of the name in lower case, then
// "~column~". -1 when the head (without its NUL) is room bytes or longer, or does not fit the work
// area; else it is copied with its NUL and its length returned.
int xpack_name(char* buffer, size_t room, const char* prefix, const char* name, char type, int column);

// Writes "length~text" (no terminator); -1 when that is room bytes or longer, else its length.
int xpack_string(char* buffer, size_t room, const char* text, size_t length);

} // namespace rpt
