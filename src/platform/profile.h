// Private-profile reads: one key of one section of an ini file, as the Windows private-profile
// functions answer it, over the ini reader of platform/ini.h. A missing or unreadable file, section
// or key gives the default. Section and key names match without regard to case.
//
// Threads: any thread. The ini reader's slots and last-error record are process-wide, so each read
// holds one process-wide lock around its use of the reader.
#pragma once

// Copies the value (or the default; null counts as "") into buf, cut to size - 1 characters and
// NUL-terminated; returns the number of characters copied. Nothing is written when size <= 0.
int platform_profile_string(const char* section, const char* key, const char* default_value, char* buf,
                            int size, const char* path);

// The value read as a decimal integer with an optional sign (digits up to the first other
// character; a value that starts with none reads 0), or the default when the key is missing.
int platform_profile_int(const char* section, const char* key, int default_value, const char* path);
