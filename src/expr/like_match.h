// The LIKE matcher: '_' matches one byte, a run of '%' any bytes, the escape byte makes the next
// byte literal (a trailing escape byte is itself literal), every other byte matches itself
// exactly, case included.
//
// Threads: pure function.
#pragma once

// Whether subject matches pattern (both NUL-terminated; null counts as empty); escape is the
// escape byte, NUL for none. Time is bounded by the product of the two lengths: one saved '%'
// position instead of recursion.
bool like_match(const char* subject, const char* pattern, char escape);
