// Credential files: the "file:<path>" forms of a user name or password.
#include "dbclient/logon/cred_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace {

constexpr std::string_view kFilePrefix = "file:";

bool lower_equal(char a, char b) {
    return (a >= 'A' && a <= 'Z' ? a + 32 : a) == b;
}

// The lines of a credential file, read in blocks: a file that never ends (a device, a pipe) costs
// at most the bound in bytes read, never more.
class LineReader {
  public:
    LineReader(int fd, std::size_t bound) : fd_(fd), left_(bound) {}
    ~LineReader() { passwd_wipe(block_, sizeof block_); }
    LineReader(const LineReader&) = delete;
    LineReader& operator=(const LineReader&) = delete;

    // The next byte, or -1 at the end of the file, on a read error or at the bound.
    int Next() {
        if (at_ == size_ && !Fill())
            return -1;
        return static_cast<unsigned char>(block_[at_++]);
    }
    // The byte Next would give, without taking it.
    int Peek() {
        if (at_ == size_ && !Fill())
            return -1;
        return static_cast<unsigned char>(block_[at_]);
    }

  private:
    bool Fill() {
        while (left_ > 0) {
            ssize_t n = read(fd_, block_, std::min(sizeof block_, left_));
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                break;
            left_ -= static_cast<std::size_t>(n);
            at_ = 0;
            size_ = static_cast<std::size_t>(n);
            return true;
        }
        left_ = 0;
        return false;
    }

    int fd_;
    std::size_t left_;
    char block_[256];
    std::size_t at_ = 0;
    std::size_t size_ = 0;
};

// Reads one line without its line end; false at end of file before any character or line end.
bool read_line(LineReader& in, SecretText* line, std::size_t limit) {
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
        int c = in.Next();
        if (c < 0)
            break;
        any = true;
        if (c == '\n')
            break;
        if (c == '\r') {
            if (in.Peek() == '\n')
                in.Next();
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
    int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return -1;
    // Every line kept whole, with its limit's extra character and a CR LF, is within the bound:
    // bytes beyond it could only make a line too long, which its extra character already shows.
    std::size_t bound = 0;
    for (int i = 0; i < count; ++i)
        bound += limits[i] + 3;
    int n = 0;
    {
        LineReader in(fd, bound);
        while (n < count && read_line(in, &lines[n], limits[n]))
            ++n;
    }
    close(fd);
    return n;
}
