// Opening a trace or log file for appending (see log_file.h).
#include "common/log_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

std::FILE* open_log_file(const char* path) {
    int fd = open(path, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0)
        return nullptr;
    std::FILE* f = fdopen(fd, "a");
    if (f == nullptr) {
        int err = errno;
        close(fd);
        errno = err;
    }
    return f;
}
