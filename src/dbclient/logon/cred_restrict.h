// Restriction options of an encrypted password: the text after the last ":" of its plaintext, a
// comma-separated list of options that bind the password to a user, a machine or a date.
// Threads: any (reads the clock, the process's user and the host name).
#pragma once

inline constexpr int IDB_RESTRICT_USER = 1;   // a "uid=" or "user=" option was tested
inline constexpr int IDB_RESTRICT_EXPIRY = 2; // an "exp=" option was tested
inline constexpr int IDB_RESTRICT_SYSTEM = 8; // a "sys=" option was tested

// Tests every option in order: "uid=" (the process's effective numeric user id), "user=" (the
// process's user name), "exp=" (seconds since 1970-01-01 UTC, not yet passed), "ino=" (never
// passes), "sys=" (the host name); other options are ignored. Returns the bits of the options
// tested, or -1 after tracing the first failure under letter P at level 0. path names the
// credential file the options came from (traced only).
int idb__check_restricted(const char* path, const char* options);
