// Opening a trace or log file for appending: a file made here is readable and writable by its
// owner only (traces can hold statement texts, user names and data); an existing file keeps the
// mode its owner gave it.
//
// Threads: any.
#pragma once

#include <cstdio>

// The stream, or null with errno set.
std::FILE* open_log_file(const char* path);
