// A text file read line by line (see text_file.h).
#include "platform/text_file.h"

#include <cstdio>
#include <cstdlib>
#include <memory>

bool platform_read_lines(const char* path, const std::function<bool(const std::string&)>& take) {
    std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(path, "re"), std::fclose);
    if (!file)
        return false;
    // getline allocates this buffer and grows it as needed, reusing it between lines.
    char* buffer = nullptr;
    size_t capacity = 0;
    std::string line;
    // An empty line still gives n = 1 for its '\n'; end of file and a read error both give -1.
    for (ssize_t n; (n = getline(&buffer, &capacity, file.get())) > 0;) {
        if (buffer[n - 1] == '\n')
            --n;
        line.assign(buffer, static_cast<size_t>(n));
        if (!take(line))
            break;
    }
    std::free(buffer);
    return true;
}
