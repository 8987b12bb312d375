// File-change notifications of the configuration files (see config_watch.h).
#include "server/config/config_watch.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "common/gdebug.h"
#include "server/config/config_snapshot.h"

namespace {

constexpr uint32_t kDirEvents = IN_CREATE | IN_MODIFY | IN_CLOSE_WRITE | IN_MOVED_TO | IN_ONLYDIR;
constexpr uint32_t kFileEvents = IN_MODIFY | IN_CLOSE_WRITE;

std::string watch_folder_of(const std::string& path) {
    const std::size_t cut = path.find_last_of('/');
    if (cut == std::string::npos)
        return ".";
    return cut == 0 ? "/" : path.substr(0, cut);
}

std::string watch_name_of(const std::string& path) {
    const std::size_t cut = path.find_last_of('/');
    return cut == std::string::npos ? path : path.substr(cut + 1);
}

bool watch_is_link(const std::string& path) {
    struct stat st;
    return lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

bool watch_settled(int64_t ctime_ns, int settle_ms) {
    timespec t{};
    clock_gettime(CLOCK_REALTIME, &t);
    const int64_t now = static_cast<int64_t>(t.tv_sec) * 1000000000 + t.tv_nsec;
    // A change time far ahead of the clock means the clock was set back: it cannot tell.
    return ctime_ns <= now - int64_t{settle_ms} * 1000000 || ctime_ns > now + 1000000000;
}

// Why no lease can be had on a file (F_SETLEASE's errno).
std::string watch_lease_text(int err, const CfgFileId& id) {
    if (err == EACCES || err == EPERM)
        return "it belongs to user " + std::to_string(id.uid) + ", not to the server's user " +
               std::to_string(geteuid());
    if (err == EINVAL)
        return "its file system grants none";
    return gdebug_syserr_text(static_cast<unsigned>(err));
}

} // namespace

CfgWatch::CfgWatch() {
    fd_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (fd_ < 0)
        init_err_ = errno;
}

CfgWatch::~CfgWatch() {
    if (fd_ >= 0)
        close(fd_);
}

void CfgWatch::Apply(int wd, uint32_t mask, const char* name) {
    for (File& f : files_) {
        if (mask & IN_Q_OVERFLOW) {
            // Notifications were lost: the settle time decides until the next one comes.
            f.assumed = true;
            continue;
        }
        const bool mine = (wd == f.file_wd && (name == nullptr || *name == '\0')) ||
                          (wd == f.dir_wd && name != nullptr && f.name == name);
        if (!mine)
            continue;
        if (mask & IN_IGNORED) {
            // The watch is gone (the file or folder removed): set again at the next look.
            if (wd == f.file_wd)
                f.file_wd = -1;
            if (wd == f.dir_wd)
                f.dir_wd = -1;
            continue;
        }
        if (mask & IN_MODIFY)
            f.dirty = true;
        // A new file is being written until it is closed; a link made in its place is complete.
        if ((mask & IN_CREATE) && !watch_is_link(f.path))
            f.dirty = true;
        if (mask & (IN_CLOSE_WRITE | IN_MOVED_TO))
            f.dirty = false;
        f.assumed = false;
    }
}

void CfgWatch::Drain() {
    if (fd_ < 0)
        return;
    alignas(inotify_event) char buffer[16384];
    for (;;) {
        const ssize_t n = read(fd_, buffer, sizeof buffer);
        if (n <= 0)
            return;
        for (ssize_t at = 0; at < n;) {
            const auto* ev = reinterpret_cast<const inotify_event*>(buffer + at);
            Apply(ev->wd, ev->mask, ev->len > 0 ? ev->name : nullptr);
            at += static_cast<ssize_t>(sizeof(inotify_event) + ev->len);
        }
    }
}

void CfgWatch::Tell(File& f, State state, int lease_err, int watch_err) {
    // Complete and Writing are one way of taking edits: told once.
    const int how = state == State::Unwatched ? 1 : 0;
    if (f.told == how)
        return;
    f.told = how;
    CfgFileId id = cfg_file_id(f.path);
    const std::string lease = watch_lease_text(lease_err, id);
    if (how == 0)
        gdebug_printf('C', 9,
                      "No lease can be had on '%s' (%s): its edits are taken once their writer has closed "
                      "it, as file-change notifications tell",
                      f.path.c_str(), lease.c_str());
    else
        gdebug_printf('C', 9,
                      "Neither a lease (%s) nor file-change notifications (%s) can be had on '%s': its edits "
                      "are taken only at SIGHUP",
                      lease.c_str(), gdebug_syserr_text(static_cast<unsigned>(watch_err)), f.path.c_str());
}

CfgWatch::State CfgWatch::Look(const std::string& path, const CfgFileId& id, int settle_ms, int lease_err) {
    Drain();
    File* f = nullptr;
    for (File& known : files_)
        if (known.path == path)
            f = &known;
    if (f == nullptr) {
        files_.push_back(File{});
        f = &files_.back();
        f->path = path;
        f->name = watch_name_of(path);
    }
    int watch_err = init_err_;
    // The folder tells of a file renamed into place, made afresh or written under its name.
    bool history = f->dir_wd >= 0;
    if (fd_ >= 0 && f->dir_wd < 0) {
        f->dir_wd = inotify_add_watch(fd_, watch_folder_of(path).c_str(), kDirEvents);
        history = false;
    }
    if (fd_ >= 0 && (f->file_wd < 0 || f->dev != id.dev || f->ino != id.ino)) {
        // Another file in its place: the folder told how it came there, unless it is reached
        // through a link (whose target's folder is not watched).
        const int old = f->file_wd;
        f->file_wd = inotify_add_watch(fd_, path.c_str(), kFileEvents);
        watch_err = f->file_wd < 0 ? errno : 0;
        if (old >= 0 && old != f->file_wd) {
            bool shared = false;
            for (const File& other : files_)
                shared = shared || (&other != f && other.file_wd == old);
            if (!shared)
                inotify_rm_watch(fd_, old);
        }
        f->dev = id.dev;
        f->ino = id.ino;
        if (!history || f->dir_wd < 0 || watch_is_link(path)) {
            f->assumed = true;
            f->dirty = false;
        }
    } else if (fd_ >= 0) {
        watch_err = 0;
    }
    if (fd_ < 0 || f->file_wd < 0) {
        Tell(*f, State::Unwatched, lease_err, watch_err != 0 ? watch_err : EINVAL);
        return State::Unwatched;
    }
    Tell(*f, State::Complete, lease_err, 0);
    if (f->assumed)
        return watch_settled(id.ctime_ns, settle_ms) ? State::Complete : State::Writing;
    return f->dirty ? State::Writing : State::Complete;
}

namespace {

// The start of a small file of /proc (at most 512 bytes). Read with plain calls: the C++ streams
// would link the runtime's stream and locale machinery into the program, which every client
// handler then pays for at its start.
std::string watch_proc_text(const std::string& path) {
    char buf[512];
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return {};
    const ssize_t n = read(fd, buf, sizeof buf);
    close(fd);
    return n > 0 ? std::string(buf, static_cast<std::size_t>(n)) : std::string();
}

// Whether the descriptor fd of process pid is open for writing (its fdinfo's "flags:" line, in
// octal).
bool watch_fd_writes(const std::string& proc, const char* fd) {
    const std::string info = watch_proc_text(proc + "/fdinfo/" + fd);
    const std::size_t at = info.find("flags:");
    if (at == std::string::npos)
        return false;
    return (std::strtol(info.c_str() + at + 6, nullptr, 8) & O_ACCMODE) != O_RDONLY;
}

} // namespace

std::string cfg_writers_of(const CfgFileId& id) {
    std::string found;
    DIR* all = opendir("/proc");
    if (all == nullptr)
        return found;
    const std::string self = std::to_string(getpid());
    constexpr int kMaxNamed = 4;
    int named = 0;
    for (dirent* p; named < kMaxNamed && (p = readdir(all)) != nullptr;) {
        if (p->d_name[0] < '1' || p->d_name[0] > '9' || self == p->d_name)
            continue;
        const std::string proc = std::string("/proc/") + p->d_name;
        DIR* fds = opendir((proc + "/fd").c_str());
        if (fds == nullptr)
            continue;
        bool writes = false;
        for (dirent* f; !writes && (f = readdir(fds)) != nullptr;) {
            struct stat st;
            writes = f->d_name[0] != '.' && stat((proc + "/fd/" + f->d_name).c_str(), &st) == 0 &&
                     st.st_dev == id.dev && st.st_ino == id.ino && watch_fd_writes(proc, f->d_name);
        }
        closedir(fds);
        if (!writes)
            continue;
        std::string comm = watch_proc_text(proc + "/comm");
        comm = comm.substr(0, comm.find('\n'));
        found += (named++ == 0 ? " by process " : ", process ") + std::string(p->d_name) + " (" + comm + ")";
    }
    closedir(all);
    return found;
}
