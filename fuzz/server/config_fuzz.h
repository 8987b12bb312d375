// Fuzz entry of the server configuration over arbitrary [config] sections (libFuzzer signature;
// see fuzz_check.h). The bytes become the [config] section of a main file in a scratch folder of
// the process that also holds empty, private odbc.dsn and odbc.user files. Every '[' of the input
// is turned into '(' so the file has no other section: address rules would make name lookups.
//
// Threads: one thread at a time (the ini reader and the process environment are process-wide).
#pragma once

#include <cstddef>
#include <cstdint>

// Runs Config::Setup on the file. Holds: the result is 0 or 1; the services carry a family of
// the four selections and a '/' only with a valid suffix; Security, Panic and the key sizes stay in
// their ranges; a valid configuration has its late defaults set, its marks cleared and the
// data-source file open.
int fuzz_config_file(const uint8_t* data, size_t size);
