// Option scanner (see getopt.h).
#include "platform/getopt.h"

#include <cstdio>
#include <cstring>

// Each call handles one letter. group_pos_ and index carry the position over, so for "-ab" without
// values index moves on only after the b, and argv must stay the same until then.
int OptionScanner::Next(int argc, char* const argv[], const char* letters) {
    value = nullptr;
    if (*letters == '+')
        ++letters;
    bool quiet = *letters == ':';
    if (group_pos_ == 0) {
        if (index >= argc || argv[index] == nullptr)
            return -1;
        const char* arg = argv[index];
        if (arg[0] != '-' || arg[1] == '\0') {
            if (!(arg[0] == '-' && std::strchr(letters, '-') != nullptr))
                return -1;
        }
        if (std::strcmp(arg, "--") == 0) {
            ++index;
            return -1;
        }
        group_pos_ = 1;
    }
    const char* arg = argv[index];
    int c = static_cast<unsigned char>(arg[group_pos_]);
    // "-" alone, when '-' is a letter, is that option.
    if (c == '\0')
        c = '-';
    letter = c;
    // A ':' in the letters is only a marker, so "-:" has to count as unknown instead of matching
    // it.
    const char* spec = c == ':' ? nullptr : std::strchr(letters, c);
    // The first test covers a lone "-": group_pos_ is already on the NUL, and looking one further
    // would leave the string.
    bool last = arg[group_pos_] == '\0' || arg[group_pos_ + 1] == '\0';
    auto next_arg = [&]() {
        group_pos_ = 0;
        ++index;
    };
    if (spec == nullptr) {
        if (messages && !quiet)
            std::fprintf(stderr, "%s: invalid option -- %c\n", argv[0], c);
        if (last)
            next_arg();
        else
            ++group_pos_;
        return '?';
    }
    if (spec[1] != ':') {
        if (last)
            next_arg();
        else
            ++group_pos_;
        return c;
    }
    if (!last) {
        value = const_cast<char*>(arg + group_pos_ + 1);
        next_arg();
        return c;
    }
    // index now stands on the value, which is taken even when it starts with '-': "-o" "-x" gives
    // "-x" if o takes a value.
    next_arg();
    if (index >= argc) {
        if (quiet)
            return ':';
        if (messages)
            std::fprintf(stderr, "%s: option requires an argument -- %c\n", argv[0], c);
        return '?';
    }
    value = argv[index++];
    return c;
}
