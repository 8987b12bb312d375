// The parser's debug lines ("yydebug: state 3, reading 59 (';')" and so on), written to standard
// output while the debug level is above 0. The level is the first character of YYDEBUG when it is
// a digit, read at each parse, else the level set here (vrexexec -y sets 1). The generated parser
// reports its steps as trace events, which this module turns into those lines.
//
// Threads: single-threaded, like the parser.
#pragma once

#include <cstdio>

namespace rpt {

// The level used when YYDEBUG holds no digit.
void grammar_trace_set_level(int level);

// A parse starts: reads the level; true when lines are written.
bool grammar_trace_begin();
void grammar_trace_end();

// The parser read a token.
void grammar_trace_read(int token);

// One trace event of the generated parser (its fprintf calls).
int grammar_trace_event(FILE* stream, const char* format, ...);

} // namespace rpt
