// The option scanner of our command-line programs (vrexodbcd, vrexexec): POSIX getopt rules with
// the scan's state in an object, so that a program can scan its arguments more than once and two
// scans never share a position.
//
// Option letters: a leading '+' is ignored; a leading ':' makes a missing value return ':' with no
// message; a letter followed by ':' takes a value (the rest of the argument, or the next one).
// Scanning stops at the first argument that is not an option, at "-" (unless '-' is an option
// letter) and after "--". Messages go to standard error while `messages` is set:
// "%s: invalid option -- %c" and "%s: option requires an argument -- %c" (argv[0], the letter).
//
// Threads: an object belongs to one thread; objects are independent.
#pragma once

class OptionScanner {
  public:
    // The next option letter; '?' for an unknown letter or a missing value (':' for the latter
    // when the letters start with ':'); -1 at the end of the options.
    int Next(int argc, char* const argv[], const char* letters);

    int index = 1;         // next argument to scan, from 1
    char* value = nullptr; // value of the option just returned
    bool messages = true;  // print the two messages
    int letter = 0;        // the letter just read (the unknown one, or the one missing its value)

  private:
    int group_pos_ = 0; // position inside a group of letters ("-fc" ...); 0 between arguments
};
