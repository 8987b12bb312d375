// Fuzz entry of the server's further configuration files (libFuzzer signature; see fuzz_check.h).
// The first byte picks the file, the rest is its text, in a scratch folder of the process:
//   0 the [Access] section and 1 the [Encryption] section of the main file (lines that would open
//     another section are turned into entries; a host name of a rule becomes "localhost", so that
//     no input makes a name lookup beyond the hosts file);
//   2 the data-source file, 3 the user file, 4 the passwords file (beside a main file that names
//     them).
//
// Threads: one thread at a time (the ini reader and the process environment are process-wide).
#pragma once

#include <cstddef>
#include <cstdint>

// Holds: Setup answers 0 or 1; the rules of either list have a kind, a family and a prefix in
// range and an address list for every host; the key sizes stay valid; every data source and user
// the listing finds can be looked up with answers in range; a passwords-file id found has a
// value that decrypts only when well formed and then matches its own text.
int fuzz_config_files(const uint8_t* data, size_t size);
