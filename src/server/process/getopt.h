// The server's own option scanner: POSIX getopt with its four variables, so that the role mains
// scan their arguments the same way on every system (and a scan can be started again).
//
// Option letters: a leading '+' is ignored; a leading ':' makes a missing value return ':' with no
// message; a letter followed by ':' takes a value (the rest of the argument, or the next one).
// Scanning stops at the first argument that is not an option, at "-" (unless '-' is an option
// letter) and after "--". Messages go to standard error when opterr is set:
// "%s: invalid option -- %c" and "%s: option requires an argument -- %c".
//
// Threads: one scan at a time (the variables are the process's).
#pragma once

namespace srvopt {

extern int optind;   // next argument to scan, from 1
extern char* optarg; // value of the option just returned
extern int opterr;   // print messages (1)
extern int optopt;   // letter of the last unknown option or missing value

// The next option letter; '?' for an unknown letter or a missing value (':' for the latter when
// the letters start with ':'); -1 at the end of the options.
int getopt(int argc, char* const argv[], const char* letters);

// Starts a new scan: optind 1, inside no grouped argument, no optarg.
void getopt_reset();

} // namespace srvopt
