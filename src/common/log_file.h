// Opening a trace or log file for appending: a file made here is readable and writable by its
// owner only (traces can hold statement texts, user names and data); an existing file keeps the
// mode its owner gave it.
//
// Threads: any.
#pragma once

#include <cstdio>

// The stream, or null with errno set.
std::FILE* open_log_file(const char* path);

// Points an open log stream at path afresh (made as above when missing), for a log that was moved
// away to be rotated: the stream stays valid for every holder, and the switch falls between two
// entries of the trace, never inside one. 0, or -1 with errno set (the stream then keeps its old
// file).
int reopen_log_file(std::FILE* stream, const char* path);
