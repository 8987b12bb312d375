// Opening a trace or log file for appending (see log_file.h).
#include "common/log_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace {

int open_log_fd(const char* path) {
    return open(path, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
}

} // namespace

int reopen_log_file(std::FILE* stream, const char* path) {
    int fd = open_log_fd(path);
    if (fd < 0)
        return -1;
    // Under the stream's lock no writer is half-way through a line; the stream itself stays, so
    // every holder of it writes into the new file from its next line on.
    flockfile(stream);
    std::fflush(stream);
    int rc = dup3(fd, fileno(stream), O_CLOEXEC) < 0 ? -1 : 0;
    int err = errno;
    funlockfile(stream);
    close(fd);
    errno = err;
    return rc;
}

std::FILE* open_log_file(const char* path) {
    int fd = open_log_fd(path);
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
