// Fuzz entries of the report scanner and parser (libFuzzer signature; see fuzz_check.h). The first
// byte picks the syntax flags (and, for the parser, whether routines fail), the rest is script
// text read statement by statement, as a run of a script called with arguments that hold quotes,
// backslashes, ';' and a reference to themselves.
//
// Threads: one thread at a time (the engine state is process-wide).
#pragma once

#include <cstddef>
#include <cstdint>

// Holds: each statement ends with a status equal to q_status; a refusal carries a non-empty
// message; an accepted statement ends with the end token, and every token's place lies inside
// the statement text.
int fuzz_report_scanner(const uint8_t* data, size_t size);

// Holds, with recording statement routines (with the first byte's high bit, every fourth routine
// fails with 54): each statement's status is q_status, a refusal carries a non-empty message and
// ends the run; the texts handed to routines are parts of the statement text; the statement kind
// is one of the six kinds.
int fuzz_report_parser(const uint8_t* data, size_t size);
