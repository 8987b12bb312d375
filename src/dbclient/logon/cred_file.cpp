// Credential files: the "file:<path>" forms of a user name or password.
#include "dbclient/logon/cred_file.h"

#include <cstdio>

namespace {

constexpr std::string_view kFilePrefix = "file:";

bool lower_equal(char a, char b) {
    return (a >= 'A' && a <= 'Z' ? a + 32 : a) == b;
}

// Reads one line without its line end; false at end of file before any character or line end.
bool read_line(std::FILE* f, SecretText* line, std::size_t limit) {
    line->clear();
    char chunk[64];
    std::size_t used = 0;
    bool any = false;
    auto flush = [&] {
        if (used > 0)
            line->append(std::string_view(chunk, used));
        passwd_wipe(chunk, sizeof chunk);
        used = 0;
    };
    for (;;) {
        int c = std::fgetc(f);
        if (c == EOF)
            break;
        any = true;
        if (c == '\n')
            break;
        if (c == '\r') {
            int next = std::fgetc(f);
            if (next != '\n' && next != EOF)
                std::ungetc(next, f);
            break;
        }
        if (line->size() + used > limit)
            continue; // keep limit+1 characters, drop the rest
        chunk[used++] = static_cast<char>(c);
        if (used == sizeof chunk)
            flush();
    }
    flush();
    return any;
}

} // namespace

std::string_view cred_file_path(std::string_view text) {
    if (text.size() < kFilePrefix.size())
        return {};
    for (std::size_t i = 0; i < kFilePrefix.size(); ++i)
        if (!lower_equal(text[i], kFilePrefix[i]))
            return {};
    return text.substr(kFilePrefix.size());
}

int cred_read_lines(const char* path, SecretText* lines, int count, const std::size_t* limits) {
    std::FILE* f = std::fopen(path, "rb");
    if (f == nullptr)
        return -1;
    std::setvbuf(f, nullptr, _IONBF, 0); // no stdio buffer holding the secret after close
    int n = 0;
    while (n < count && read_line(f, &lines[n], limits[n]))
        ++n;
    std::fclose(f);
    return n;
}
