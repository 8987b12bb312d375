// vrexexec's texts on standard error: the usage, the identification of -version and the banner,
// and the engine's failure record after a failed step.
//
// Threads: the program's one thread.
#pragma once

#include <cstdio>

namespace vrexexec {

// The usage lines and an empty line on standard error, then exit code 2.
[[noreturn]] void usage();
// The usage lines and an empty line on out ("--help" writes them to standard output).
void print_usage(std::FILE* out);

// "vrexexec A.04.20 Linux x86_64 (<build date>)" (the platform built for) on standard error.
void print_version();

// An empty line, the program's name with its version and notice, another empty line.
void print_banner();

// The current session's failure record between two rules of dashes (all streams flushed first).
void print_failure();

} // namespace vrexexec
