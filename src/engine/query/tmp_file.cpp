// Creation, I/O and closing of the temporary files.
#include "engine/query/tmp_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include "common/gdebug.h"
#include "engine/mgmt/settings.h"
#include "engine/util/qstatus.h"

// For each TmpOp, which call from arming on is to fail, counted from 1; 0 means none.
uint32_t tmp_file_detail::fail_at[4];

namespace {

constexpr int STREAM_BUF = 8192;
// Names tried past taken ones before the creation gives up.
constexpr int NAME_TRIES = 100;

// The directory and process id are kept from the first file created, so a later change of the
// setting or of TMPDIR has no effect until the naming is reset.
struct Naming {
    std::string prefix; // fixed by the first file; empty before
    unsigned pid = 0;
    uint32_t counter = 0;
};
Naming naming;

// Calls counted since arming; they are counted only while a failure is armed.
uint32_t seen[4];

using tmp_file_detail::fail_at;

// Fails once and then disarms itself: armed with 3, two calls pass, the third fails, and later
// ones pass again. It sets errno because the callers report failures from it.
bool injected(TmpOp op) {
    int i = static_cast<int>(op);
    if (fail_at[i] == 0)
        return false;
    if (++seen[i] != fail_at[i])
        return false;
    fail_at[i] = 0;
    errno = EIO;
    return true;
}

// The setting comes before TMPDIR, and /tmp is the last resort; an empty value counts as unset.
std::string current_prefix() {
    const char* dir = settings::tmpdir();
    if (dir == nullptr || *dir == '\0')
        dir = std::getenv("TMPDIR");
    if (dir == nullptr || *dir == '\0')
        dir = "/tmp";
    std::string p(dir);
    if (p.back() != '/')
        p += '/';
    return p;
}

void open_failed(const std::string& name, int e, int line) {
    gdebug_printf('V', 0, "creating tmp file failed: fname=%s, errno=%d (%s) [tmptbl:%d]", name.c_str(), e,
                  std::strerror(e), line);
    std::snprintf(q_info, Q_INFO_SIZE, "open_tmpfile: errno=%d (%s)", e, std::strerror(e));
}

// Opens the next free name exclusively and unlinks it; the descriptor, or -1 after the report.
int open_exclusive(const std::string& prefix, unsigned pid, std::string* out_name) {
    std::string& name = *out_name;
    for (int tries = 0; tries < NAME_TRIES; tries++) {
        // The counter moves on before each attempt, so a name that was taken or failed is not
        // tried again under the same naming.
        naming.counter += 1;
        name = prefix + "vrex-" + std::to_string(pid) + "-" + std::to_string(naming.counter) + ".tmp";
        if (injected(TmpOp::Create)) {
            open_failed(name, errno, __LINE__);
            return -1;
        }
        // O_EXCL makes the open fail on an existing name, a symbolic link included, so no existing
        // file is opened or truncated.
        int fd = ::open(name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0 && errno == EEXIST) {
            gdebug_printf('V', 2, "create_tmpfile: %s exists, skipped [tmptbl:%d]", name.c_str(), __LINE__);
            continue;
        }
        if (fd < 0) {
            open_failed(name, errno, __LINE__);
            return -1;
        }
        // The file stays usable through its descriptor without a name, and the system frees its
        // space when the last descriptor closes, even if the process crashes.
        if (::unlink(name.c_str()) != 0) {
            int e = errno;
            ::close(fd);
            open_failed(name, e, __LINE__);
            return -1;
        }
        return fd;
    }
    open_failed(name, EEXIST, __LINE__);
    return -1;
}

void close_stream(std::FILE* fp, int line) {
    if (fp != nullptr && std::fclose(fp) != 0)
        gdebug_printf('V', 0, "closing tmpfile failed: errno=%d (%s) [tmptbl:%d]", errno,
                      std::strerror(errno), line);
}

} // namespace

// The stream is closed in the body, before the members are destroyed, because fclose may still
// flush from stream_buf.
TmpFile::~TmpFile() {
    close_stream(fp, __LINE__);
}

TmpFilePtr create_tmpfile(const char* tag) {
    // The naming is committed only once a file exists. If the first creation fails, the next call
    // looks up the directory again.
    bool first = naming.prefix.empty();
    std::string prefix = first ? current_prefix() : naming.prefix;
    unsigned pid = first ? static_cast<unsigned>(::getpid()) : naming.pid;
    if (first)
        naming.counter = 0;
    std::string name;
    int fd = open_exclusive(prefix, pid, &name);
    if (fd < 0)
        return nullptr;
    TmpFilePtr f = tmp_new<TmpFile>();
    if (f == nullptr || !f->stream_buf.Resize(STREAM_BUF)) {
        tmp_alloc_failed(STREAM_BUF, __LINE__);
        ::close(fd);
        return nullptr;
    }
    // Until fdopen succeeds the descriptor does not belong to the stream, so the failure paths
    // before and just after it close it by hand.
    f->fp = ::fdopen(fd, "w+b");
    if (f->fp == nullptr) {
        int e = errno;
        gdebug_printf('V', 0, "creating tmp file failed fname=%s, errno=%d (%s) [tmptbl:%d]", name.c_str(), e,
                      std::strerror(e), __LINE__);
        std::snprintf(q_info, Q_INFO_SIZE, "fdopen: errno=%d (%s)", e, std::strerror(e));
        ::close(fd);
        return nullptr;
    }
    // The buffer must be set before any I/O on the stream and must live as long as it.
    std::setvbuf(f->fp, reinterpret_cast<char*>(f->stream_buf.data()), _IOFBF, STREAM_BUF);
    if (first) {
        naming.prefix = prefix;
        naming.pid = pid;
    }
    gdebug_printf('V', 2, "create_tmpfile: %s (%s) [tmptbl:%d]", name.c_str(), tag, __LINE__);
    return f;
}

// Reads all n bytes or reports why not: 0 only when the file ends exactly before the entry. If 9
// of 14 bytes are left, the result is -1 with EIO.
int tmp_read(TmpFile* f, void* buf, uint64_t n) {
    if (injected(TmpOp::Read))
        return -1;
    // A short read at the end of a file need not set errno, so clearing it first keeps an old
    // value out of the report.
    errno = 0;
    size_t got = std::fread(buf, 1, n, f->fp);
    if (got == n)
        return 1;
    if (got == 0 && std::feof(f->fp) && !std::ferror(f->fp)) {
        std::clearerr(f->fp);
        return 0;
    }
    if (errno == 0)
        errno = EIO; // a truncated entry
    std::clearerr(f->fp);
    return -1;
}

// A short count is no failure here, and 0 means the end; the caller checks that the count is a
// whole number of entries.
int64_t tmp_read_some(TmpFile* f, void* buf, uint64_t n) {
    if (injected(TmpOp::Read))
        return -1;
    errno = 0;
    size_t got = std::fread(buf, 1, n, f->fp);
    if (std::ferror(f->fp)) {
        if (errno == 0)
            errno = EIO;
        std::clearerr(f->fp);
        return -1;
    }
    std::clearerr(f->fp);
    return static_cast<int64_t>(got);
}

// Success may mean only that the bytes reached the stream's buffer; a full disk can show up at a
// later write, seek or close.
bool tmp_write(TmpFile* f, const void* buf, uint64_t n) {
    if (injected(TmpOp::Write))
        return false;
    errno = 0;
    if (std::fwrite(buf, 1, n, f->fp) == n)
        return true;
    if (errno == 0)
        errno = EIO;
    std::clearerr(f->fp);
    return false;
}

bool tmp_seek(TmpFile* f, uint64_t pos) {
    if (injected(TmpOp::Seek))
        return false;
    return ::fseeko(f->fp, static_cast<off_t>(pos), SEEK_SET) == 0;
}

void tmp_close(TmpFilePtr* f, int line) {
    if (*f == nullptr)
        return;
    // The stream pointer is nulled after this, since the destructor would otherwise close the
    // stream a second time.
    close_stream((*f)->fp, line);
    (*f)->fp = nullptr;
    f->reset();
}

// An n of 1 fails the very next call of that kind, and 0 disarms it.
void tmpfile_fail_nth(TmpOp op, uint32_t n) {
    fail_at[static_cast<int>(op)] = n;
    seen[static_cast<int>(op)] = 0;
}

// Asking counts as a call and can use up the armed failure.
bool tmpfile_injected(TmpOp op) {
    return injected(op);
}

void tmpfile_reset_naming() {
    naming = Naming{};
}

// Empty until a file has been created. The pointer refers to the stored prefix, so it must not be
// kept across a reset or the first creation.
const char* tmpfile_prefix() {
    return naming.prefix.c_str();
}

// Counts names tried, so skipped and failed ones are included.
uint32_t tmpfile_counter() {
    return naming.counter;
}
