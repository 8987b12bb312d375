// Identifier normalisation of database aliases and names taken from paths.
//
// Threads: no shared state.
#pragma once

#include <memory>

// Null for an empty text or one that needs no change; otherwise a copy in which ASCII lower-case
// letters are upper-cased and every byte other than '_', a digit or an ASCII letter is '_'.
std::unique_ptr<char[]> NormalizeIdent(const char* text);
