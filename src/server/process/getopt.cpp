// Option scanner (see getopt.h).
#include "server/process/getopt.h"

#include <cstdio>
#include <cstring>

namespace srvopt {

int optind = 1;
char* optarg = nullptr;
int opterr = 1;
int optopt = 0;

namespace {
// Position inside a group of letters ("-fc" ...); 0 between arguments.
int g_pos = 0;
} // namespace

// opterr and optopt keep their values.
void getopt_reset() {
    optind = 1;
    optarg = nullptr;
    g_pos = 0;
}

int getopt(int argc, char* const argv[], const char* letters) {
    optarg = nullptr;
    if (*letters == '+')
        ++letters;
    bool quiet = *letters == ':';
    if (g_pos == 0) {
        if (optind >= argc || argv[optind] == nullptr)
            return -1;
        const char* arg = argv[optind];
        // An operand ends the scan with optind still on it, so the caller finds its operands from
        // there. "--" is stepped over instead.
        if (arg[0] != '-' || arg[1] == '\0') {
            if (!(arg[0] == '-' && std::strchr(letters, '-') != nullptr))
                return -1;
        }
        if (std::strcmp(arg, "--") == 0) {
            ++optind;
            return -1;
        }
        g_pos = 1;
    }
    const char* arg = argv[optind];
    int c = static_cast<unsigned char>(arg[g_pos]);
    // "-" alone, when '-' is a letter, is that option.
    if (c == '\0')
        c = '-';
    // A colon in the letters is a marker, not an option, so "-:" must not match it.
    const char* spec = c == ':' ? nullptr : std::strchr(letters, c);
    // The first test covers "-" alone, where g_pos already stands on the terminator and the next
    // byte is outside the string.
    bool last = arg[g_pos] == '\0' || arg[g_pos + 1] == '\0';
    auto next_arg = [&]() {
        g_pos = 0;
        ++optind;
    };
    if (spec == nullptr) {
        optopt = c;
        if (opterr && !quiet)
            std::fprintf(stderr, "%s: invalid option -- %c\n", argv[0], c);
        // An unknown letter does not end its group: "-xf" with x unknown gives '?' and then f.
        if (last)
            next_arg();
        else
            ++g_pos;
        return '?';
    }
    if (spec[1] != ':') {
        if (last)
            next_arg();
        else
            ++g_pos;
        return c;
    }
    // The rest of the argument is the value: "-cfile" gives "file". It points into argv and is not
    // a copy.
    if (!last) {
        optarg = const_cast<char*>(arg + g_pos + 1);
        next_arg();
        return c;
    }
    next_arg();
    if (optind >= argc) {
        optopt = c;
        if (quiet)
            return ':';
        if (opterr)
            std::fprintf(stderr, "%s: option requires an argument -- %c\n", argv[0], c);
        return '?';
    }
    // The next argument is taken whatever it looks like: "-c -l" gives c the value "-l", and l is
    // not seen as an option.
    optarg = argv[optind++];
    return c;
}

} // namespace srvopt
