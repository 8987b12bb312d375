// The host's trace lines on standard error, each shown from a trace level on (Debug sets it).
//
// Threads: single-threaded.
#pragma once

#include <vector>

#include "report/host/dllif.h"

namespace rpt {

// printf-style line(s) to standard error when the host's trace level is at least level.
void dll_trace(int level, const char* format, ...) __attribute__((format(printf, 2, 3)));

// The block with its descriptors and first elements (level 4).
void dll_trace_dump();

// " name = value" or " name = array [n]" with a line per element, as the callable sees it.
void dll_trace_arg(const DllConv& a);

} // namespace rpt
