// The configuration files as one checked whole (see config_snapshot.h).
#include "server/config/config_snapshot.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "common/gdebug.h"
#include "platform/ini.h"
#include "server/config/config.h"
#include "server/config/config_watch.h"

namespace {

CfgSnapshot* g_cfg_snapshot = nullptr;

constexpr int kSnapSettleDefaultMs = 1000;
constexpr int kSnapSettleMaxMs = 60000;
// Links followed from a file to the folders of their targets, as many as the system follows.
constexpr int kSnapMaxLinks = 40;

int64_t snap_ns_of(const timespec& t) {
    return static_cast<int64_t>(t.tv_sec) * 1000000000 + t.tv_nsec;
}

CfgFileId snap_id_of(const struct stat& st) {
    CfgFileId id;
    id.exists = true;
    id.dev = st.st_dev;
    id.ino = st.st_ino;
    id.size = st.st_size;
    id.mode = st.st_mode;
    id.uid = st.st_uid;
    id.mtime_ns = snap_ns_of(st.st_mtim);
    id.ctime_ns = snap_ns_of(st.st_ctim);
    return id;
}

std::string snap_folder_of(const std::string& path) {
    const std::size_t cut = path.find_last_of('/');
    if (cut == std::string::npos)
        return ".";
    return cut == 0 ? "/" : path.substr(0, cut);
}

std::string snap_proc_path(int fd) {
    return "/proc/self/fd/" + std::to_string(fd);
}

// The seals that make a copy final: it can be neither written, nor cut short, nor grown.
constexpr int kSeals = F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE | F_SEAL_SEAL;

// A copy at least this large gets an index of its sections: finding a section near the end of a
// smaller one costs less than mapping an index.
constexpr off_t kIndexFrom = 64 * 1024;

// A sealed memory file holding text: its descriptor (close-on-exec), or -1 with errno set.
int snap_sealed_file(const char* name, const std::string& text) {
    int fd = memfd_create(name, MFD_CLOEXEC | MFD_ALLOW_SEALING);
    if (fd < 0)
        return -1;
    if (write(fd, text.data(), text.size()) != static_cast<ssize_t>(text.size()) ||
        fcntl(fd, F_ADD_SEALS, kSeals) != 0) {
        const int err = errno != 0 ? errno : EIO;
        close(fd);
        errno = err;
        return -1;
    }
    return fd;
}

// The index of the sections of the sealed copy fd, as a sealed memory file, into *index_fd (-1
// for a copy too small to need one, or one that cannot be read as an ini file): 0, or an errno
// value.
int snap_index(int fd, int* index_fd) {
    *index_fd = -1;
    struct stat st;
    if (fstat(fd, &st) != 0 || st.st_size < kIndexFrom)
        return 0;
    const int handle = Ini::Open(snap_proc_path(fd).c_str(), "");
    if (handle < 0)
        return 0;
    const std::string index = Ini::Index(handle);
    Ini::Close(handle);
    if (index.empty())
        return 0;
    *index_fd = snap_sealed_file("vrex-config-index", index);
    return *index_fd >= 0 ? 0 : errno;
}

unsigned snap_mode_bits(mode_t mode) {
    return static_cast<unsigned>(mode & 07777);
}

// Copies the open file fd (size bytes when it was looked at) into a new memory file: its
// descriptor, or -1 with errno set. Never reads more than a configuration file may hold (EFBIG).
int snap_copy_to_memory(int fd, off_t size) {
    if (size > Ini::MAX_FILE) {
        errno = EFBIG;
        return -1;
    }
    int copy = memfd_create("vrex-config", MFD_CLOEXEC | MFD_ALLOW_SEALING);
    if (copy < 0)
        return -1;
    char buffer[65536];
    long total = 0;
    for (;;) {
        ssize_t n = read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n == 0)
            return copy;
        if (n > 0 && (total += n) > Ini::MAX_FILE)
            errno = EFBIG;
        else if (n > 0 && write(copy, buffer, static_cast<size_t>(n)) == n)
            continue;
        break;
    }
    const int err = errno;
    close(copy);
    errno = err;
    return -1;
}

// Whether a writer holds the file open. A read lease is granted only while no process has the
// file open for writing, and while it is held, a writer's open waits for its release: so a file
// copied under it is one no writer had open. The lease's break notice is turned to SIGURG, whose
// default is to be ignored, as the lease is released as soon as the copy is made. 0: leased;
// EAGAIN: a writer has it open; else (a file of another owner, leases off, a file system without
// them) the errno of why it cannot tell.
int snap_lease(int fd) {
    if (fcntl(fd, F_SETSIG, SIGURG) != 0)
        return errno;
    if (fcntl(fd, F_SETLEASE, F_RDLCK) == 0)
        return 0;
    return errno;
}

void snap_release(int fd, bool leased) {
    if (leased)
        fcntl(fd, F_SETLEASE, F_UNLCK);
}

// A path that leads nowhere: the file is missing, not unreadable.
bool snap_missing(int err) {
    return err == ENOENT || err == ENOTDIR || err == ELOOP || err == ENAMETOOLONG;
}

} // namespace

CfgFileId cfg_file_id(const std::string& path) {
    struct stat st;
    if (stat(path.c_str(), &st) != 0)
        return CfgFileId{};
    return snap_id_of(st);
}

std::unique_ptr<CfgSnapshot> CfgSnapshot::Taking(int settle_ms, CfgWatch* watch, const CfgSnapshot* previous,
                                                 bool reload) {
    std::unique_ptr<CfgSnapshot> s(new CfgSnapshot());
    s->taking_ = true;
    s->settle_ms_ = settle_ms;
    s->watch_ = watch;
    s->previous_ = previous;
    s->reload_ = reload;
    return s;
}

namespace {

// An inherited descriptor's number from a manifest: false when it is none.
bool snap_inherited(const std::string& word, int* fd) {
    long long n = 0;
    if (!cfg_number(word.c_str(), &n) || n < 3 || n > 65535 || fcntl(static_cast<int>(n), F_GETFD) < 0)
        return false;
    *fd = static_cast<int>(n);
    return true;
}

// Opens of the copy fd find their sections through the index in index_fd, mapped for as long as
// the process runs; without the mapping they walk the copy.
void snap_use_index(int fd, int index_fd) {
    struct stat st;
    if (fstat(index_fd, &st) != 0 || st.st_size <= 0)
        return;
    void* bytes = mmap(nullptr, static_cast<std::size_t>(st.st_size), PROT_READ, MAP_PRIVATE, index_fd, 0);
    if (bytes != MAP_FAILED)
        Ini::UseIndex(snap_proc_path(fd).c_str(), bytes, static_cast<std::size_t>(st.st_size));
}

} // namespace

std::unique_ptr<CfgSnapshot> CfgSnapshot::FromManifest(int fd) {
    std::string text;
    char buffer[4096];
    off_t at = 0;
    for (ssize_t n; (n = pread(fd, buffer, sizeof buffer, at)) > 0; at += n)
        text.append(buffer, static_cast<size_t>(n));
    std::unique_ptr<CfgSnapshot> s(new CfgSnapshot());
    s->manifest_fd_ = fd;
    for (std::size_t from = 0; from < text.size();) {
        std::size_t end = text.find('\n', from);
        std::size_t tab = text.find('\t', from);
        if (end == std::string::npos || tab == std::string::npos || tab > end)
            return nullptr;
        Entry e;
        e.path = text.substr(tab + 1, end - tab - 1);
        // "copy" or "copy/index": descriptors the handler inherited.
        const std::string numbers = text.substr(from, tab - from);
        const std::size_t slash = numbers.find('/');
        if (!snap_inherited(numbers.substr(0, slash), &e.fd) ||
            (slash != std::string::npos && !snap_inherited(numbers.substr(slash + 1), &e.index_fd)))
            return nullptr;
        if (e.index_fd >= 0)
            snap_use_index(e.fd, e.index_fd);
        s->entries_.push_back(std::move(e));
        from = end + 1;
    }
    return s;
}

CfgSnapshot::~CfgSnapshot() {
    // A handler's inherited descriptors stay its own until it ends; only the listener's copies
    // are closed here.
    if (!taking_)
        return;
    for (Entry& e : entries_) {
        if (e.fd >= 0)
            close(e.fd);
        if (e.index_fd >= 0)
            close(e.index_fd);
    }
    if (manifest_fd_ >= 0)
        close(manifest_fd_);
}

const CfgSnapshot::Entry* CfgSnapshot::Find(const std::string& path) const {
    for (const Entry& e : entries_)
        if (e.path == path)
            return &e;
    return nullptr;
}

bool CfgSnapshot::WatchFolder(const std::string& path) {
    // The file's own folder, and for a link the folder of what it leads to, link by link: whoever
    // may write any of them could put another file in the place the server reads.
    // The system follows as many as kSnapMaxLinks links: the folder of the file the last of them
    // leads to is checked too, so each of those links is one more folder, never one less.
    std::string at = path;
    bool safe = FolderSafe(snap_folder_of(at), at, path);
    for (int hop = 0; hop < kSnapMaxLinks; ++hop) {
        char target[PATH_MAX];
        const ssize_t n = readlink(at.c_str(), target, sizeof target - 1);
        if (n <= 0)
            break;
        target[n] = '\0';
        at = target[0] == '/' ? std::string(target) : snap_folder_of(at) + "/" + target;
        safe = FolderSafe(snap_folder_of(at), at, path) && safe;
    }
    return safe;
}

bool CfgSnapshot::FolderSafe(const std::string& folder, const std::string& file, const std::string& path) {
    for (const auto& [name, id] : folders_)
        if (name == folder)
            return (id.mode & S_IWOTH) == 0 || (id.mode & S_ISVTX) != 0;
    CfgFileId id = cfg_file_id(folder);
    folders_.emplace_back(folder, id);
    if ((id.mode & S_IWOTH) == 0 || (id.mode & S_ISVTX) != 0)
        return true;
    const std::string via = file == path ? "" : " (where the link '" + path + "' leads)";
    gdebug_printf('C', 0,
                  "The folder %s of '%s'%s may be written by every user (mode %04o, no sticky bit): anyone "
                  "could put another file in its place (refused; chmod o-w %s)",
                  folder.c_str(), file.c_str(), via.c_str(), snap_mode_bits(id.mode), folder.c_str());
    return false;
}

bool CfgSnapshot::RightsSafe(const std::string& path, const CfgFileId& id) {
    bool safe = WatchFolder(path);
    if ((id.mode & (S_IWGRP | S_IWOTH)) != 0) {
        gdebug_printf('C', 0,
                      "'%s' may be written by %s (mode %04o): anyone who may could grant themselves access "
                      "(refused; chmod go-w %s)",
                      path.c_str(), (id.mode & S_IWOTH) != 0 ? "every user" : "its group",
                      snap_mode_bits(id.mode), path.c_str());
        safe = false;
    }
    if (id.uid != geteuid() && id.uid != 0) {
        gdebug_printf('C', 0,
                      "'%s' (mode %04o) belongs to user %u, neither the server's (%u) nor root: its owner "
                      "could grant themselves access (refused)",
                      path.c_str(), snap_mode_bits(id.mode), static_cast<unsigned>(id.uid),
                      static_cast<unsigned>(geteuid()));
        safe = false;
    }
    if (safe && (id.mode & S_IROTH) != 0)
        gdebug_printf('C', 9, "NOTE: '%s' is readable by all users", path.c_str());
    return safe;
}

CfgSnapshot::Done CfgSnapshot::Complete(int fd, const std::string& path, const CfgFileId& id, int settle_ms,
                                        CfgWatch* watch, bool* leased, std::string* detail) {
    const int lease = snap_lease(fd);
    *leased = lease == 0;
    if (lease == 0)
        return Done::Complete;
    if (lease == EAGAIN) {
        *detail = "held open for writing";
        return Done::Writing;
    }
    const CfgWatch::State state =
        watch != nullptr ? watch->Look(path, id, settle_ms, lease) : CfgWatch::State::Unwatched;
    if (state == CfgWatch::State::Writing) {
        *detail = "written since its writer last closed it";
        return Done::Writing;
    }
    return state == CfgWatch::State::Complete ? Done::Complete : Done::SighupOnly;
}

bool CfgSnapshot::FilesSettled(const std::vector<std::string>& paths, int settle_ms, CfgWatch* watch,
                               CfgPending* pending) {
    for (const std::string& path : paths) {
        int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) {
            if (snap_missing(errno))
                continue;
            *pending = CfgPending{path, errno, ""};
            return false;
        }
        // One that is no regular file is refused when the files are read: it is no writer's.
        struct stat st;
        Done done = Done::Complete;
        if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
            bool leased = false;
            std::string detail;
            done = Complete(fd, path, snap_id_of(st), settle_ms, watch, &leased, &detail);
            snap_release(fd, leased);
            if (done == Done::Writing)
                *pending = CfgPending{path, 0, detail};
        }
        close(fd);
        if (done == Done::Writing)
            return false;
    }
    return true;
}

bool CfgSnapshot::Settled(int settle_ms, CfgWatch* watch, CfgPending* pending) const {
    std::vector<std::string> paths;
    for (const Entry& e : entries_)
        if (!e.sighup_only)
            paths.push_back(e.path);
    return FilesSettled(paths, settle_ms, watch, pending);
}

std::vector<std::string> CfgSnapshot::ChangedFrom(const CfgSnapshot* before) const {
    std::vector<std::string> changed;
    for (const Entry& e : entries_) {
        const Entry* was = before != nullptr ? before->Find(e.path) : nullptr;
        if (was == nullptr || !(was->id == e.id))
            changed.push_back(e.path);
    }
    return changed;
}

void CfgSnapshot::MarkPending(const std::string& path, int err, const std::string& detail) {
    if (unsettled_)
        return;
    unsettled_ = true;
    pending_ = CfgPending{path, err, detail};
}

bool CfgSnapshot::KeepPrevious(Entry* e) {
    const Entry* was = previous_ != nullptr ? previous_->Find(e->path) : nullptr;
    if (was == nullptr || was->fd < 0)
        return false;
    e->fd = fcntl(was->fd, F_DUPFD_CLOEXEC, 0);
    e->id = was->id;
    return e->fd >= 0;
}

bool CfgSnapshot::OpenPath(const std::string& path, std::string* open_path) {
    if (const Entry* e = Find(path)) {
        if (e->fd < 0) {
            errno = e->id.exists ? Ini::NOT_REGULAR : ENOENT;
            return false;
        }
        *open_path = snap_proc_path(e->fd);
        return true;
    }
    if (!taking_) {
        errno = ENOENT;
        return false;
    }
    Entry e;
    e.path = path;
    // Opened without waiting, so that a FIFO cannot hold the listener.
    int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    int err = errno;
    struct stat st;
    if (fd >= 0 && fstat(fd, &st) == 0)
        e.id = snap_id_of(st);
    else if (fd >= 0)
        err = errno;
    if (fd < 0 && !snap_missing(err)) {
        // Another process's write lease (EAGAIN), no right to read it, an I/O error: read again
        // at the next reading, the files checked before staying in force meanwhile.
        MarkPending(path, err, "");
        e.id = cfg_file_id(path);
        entries_.push_back(e);
        errno = err;
        return false;
    }
    if (fd < 0 || !e.id.exists || !S_ISREG(e.id.mode)) {
        if (fd >= 0) {
            close(fd);
            err = e.id.exists ? Ini::NOT_REGULAR : err;
        }
        // A file that is missing now counts as an edit when it comes.
        e.id = fd >= 0 ? e.id : cfg_file_id(path);
        entries_.push_back(e);
        errno = err;
        return false;
    }
    // Whether it is complete comes first: a file still being written is neither judged nor
    // warned about until its writer is done.
    bool leased = false;
    std::string detail;
    const Done done = Complete(fd, path, e.id, settle_ms_, watch_, &leased, &detail);
    if (done == Done::Writing) {
        snap_release(fd, leased);
        close(fd);
        MarkPending(path, 0, detail);
        entries_.push_back(std::move(e));
        errno = EAGAIN;
        return false;
    }
    e.sighup_only = done == Done::SighupOnly;
    if (e.sighup_only && !reload_ && KeepPrevious(&e)) {
        close(fd);
        entries_.push_back(std::move(e));
        *open_path = snap_proc_path(entries_.back().fd);
        return true;
    }
    const bool safe = RightsSafe(path, e.id);
    if (safe)
        e.fd = snap_copy_to_memory(fd, e.id.size);
    err = errno;
    snap_release(fd, leased);
    // The file must be as it was when the copy began: a write meanwhile makes it unsettled.
    const bool changed = e.fd >= 0 && (fstat(fd, &st) != 0 || !(snap_id_of(st) == e.id));
    if (changed) {
        close(e.fd);
        e.fd = -1;
        MarkPending(path, 0, "written while it was read");
        err = EAGAIN;
    } else if (safe && e.fd < 0 && err != EFBIG) {
        MarkPending(path, err, "");
    }
    close(fd);
    if (!safe)
        err = EACCES;
    const bool copied = e.fd >= 0;
    entries_.push_back(std::move(e));
    if (!copied) {
        errno = err;
        return false;
    }
    *open_path = snap_proc_path(entries_.back().fd);
    return true;
}

bool CfgSnapshot::Changed() const {
    for (const Entry& e : entries_)
        if (!e.sighup_only && !(cfg_file_id(e.path) == e.id))
            return true;
    for (const auto& [name, id] : folders_) {
        CfgFileId now = cfg_file_id(name);
        if (now.ino != id.ino || now.dev != id.dev || now.mode != id.mode || now.uid != id.uid)
            return true;
    }
    return false;
}

int CfgSnapshot::Seal() {
    std::string manifest;
    for (Entry& e : entries_) {
        if (e.fd < 0)
            continue;
        // A copy kept from the snapshot before is sealed already.
        if ((fcntl(e.fd, F_GET_SEALS) & F_SEAL_SEAL) == 0 && fcntl(e.fd, F_ADD_SEALS, kSeals) != 0)
            return errno;
        manifest += std::to_string(e.fd);
        if (int err = snap_index(e.fd, &e.index_fd))
            return err;
        if (e.index_fd >= 0)
            manifest += "/" + std::to_string(e.index_fd);
        manifest += "\t" + e.path + "\n";
    }
    manifest_fd_ = snap_sealed_file("vrex-config-manifest", manifest);
    return manifest_fd_ >= 0 ? 0 : errno;
}

std::vector<int> CfgSnapshot::descriptors() const {
    std::vector<int> fds;
    if (manifest_fd_ >= 0)
        fds.push_back(manifest_fd_);
    for (const Entry& e : entries_) {
        if (e.fd >= 0)
            fds.push_back(e.fd);
        if (e.index_fd >= 0)
            fds.push_back(e.index_fd);
    }
    return fds;
}

void cfg_set_snapshot(CfgSnapshot* snapshot) {
    g_cfg_snapshot = snapshot;
}

CfgSnapshot* cfg_snapshot() {
    return g_cfg_snapshot;
}

bool cfg_snapshot_checked() {
    return g_cfg_snapshot != nullptr && !g_cfg_snapshot->taking();
}

bool cfg_open_path(const std::string& path, std::string* open_path) {
    if (g_cfg_snapshot == nullptr) {
        *open_path = path;
        return true;
    }
    return g_cfg_snapshot->OpenPath(path, open_path);
}

int cfg_settle_ms() {
    const char* text = std::getenv("VREXODBCD_SETTLE_MS");
    if (text == nullptr)
        return kSnapSettleDefaultMs;
    long long n = 0;
    if (cfg_number(text, &n) && n >= 0 && n <= kSnapSettleMaxMs)
        return static_cast<int>(n);
    gdebug_printf('C', 0, "Bad VREXODBCD_SETTLE_MS in the environment: '%s' (0 to %d ms; refused)", text,
                  kSnapSettleMaxMs);
    return -1;
}
