// Opening a trace or log file for appending (see log_file.h).
#include "common/log_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "common/gdebug.h"

namespace {

int open_log_fd(const char* path) {
    return open(path, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
}

struct Reopen {
    std::FILE* stream;
    int fd;
    int rc;
    int err;
};

// The new file under the stream's descriptor number; the stream itself stays, so every holder of
// it writes into the new file from its next write on.
void reopen_between_entries(void* arg) {
    auto* reopen = static_cast<Reopen*>(arg);
    // Under the stream's lock no other writer (the copy of a handler's output, say) is half-way
    // through a write.
    flockfile(reopen->stream);
    std::fflush(reopen->stream);
    reopen->rc = dup3(reopen->fd, fileno(reopen->stream), O_CLOEXEC) < 0 ? -1 : 0;
    reopen->err = errno;
    funlockfile(reopen->stream);
}

} // namespace

int reopen_log_file(std::FILE* stream, const char* path) {
    int fd = open_log_fd(path);
    if (fd < 0)
        return -1;
    // The trace writes a line or a dump in several writes under its own lock: the switch waits for
    // the entry to be whole, so that none is cut between the old file and the new.
    Reopen reopen{stream, fd, -1, 0};
    gdebug_between_entries(reopen_between_entries, &reopen);
    close(fd);
    errno = reopen.err;
    return reopen.rc;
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
