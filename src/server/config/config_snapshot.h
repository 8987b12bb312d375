// The configuration files as one checked whole: the listener reads each file once into a sealed
// memory file (memfd) when no writer holds it open, checks the copies once, and hands them to the
// client handlers it starts, which read the copies instead of the files. So a handler never reads
// a file as it stands half-written, and a broken or guard-dropping edit is judged once (not at
// every connection).
//
// While a snapshot is installed (cfg_set_snapshot), Config opens its files through cfg_open_path:
// a taking snapshot reads each file it is asked for into a copy (refusing one that others may
// write, one in a folder every user may write without the sticky bit, or reached through a link in
// or to such a folder, one that is no regular file, one larger than a configuration file may be,
// and one that a writer still holds open or that changed while it was read); a reading snapshot (a
// handler's, from the listener's manifest) only hands out the copies it holds. Whether a writer
// holds a file open is told by a read lease, which the kernel grants only to a file nobody has open
// for writing; where no lease can be had (a file of another owner, a file system without them), by
// file-change notifications (config_watch.h); where neither can be had, a file's edits count only
// at SIGHUP (other readings keep the copy taken before). A file that cannot be read (its open or
// read failing, as while another process holds a write lease on it) makes the snapshot
// incomplete, as a file still being written does: the listener keeps the files checked before and
// reads again at the next connection.
//
// Threads: the listener's poll thread takes snapshots (the status pages' lock held while Config
// reads); a handler installs its own on its role thread before it reads the configuration.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// What a file (or folder) looked like: a change of any part is an edit.
struct CfgFileId {
    bool exists = false;
    dev_t dev = 0;
    ino_t ino = 0;
    off_t size = 0;
    mode_t mode = 0;
    uid_t uid = 0;
    int64_t mtime_ns = 0;
    int64_t ctime_ns = 0;
    bool operator==(const CfgFileId&) const = default;
};

// stat (links followed) of path as a CfgFileId (exists false when it cannot be reached).
CfgFileId cfg_file_id(const std::string& path);

class CfgWatch;

// Why a file is not taken now: still being written (err 0), or unreadable (err its errno); what
// tells it, for the log.
struct CfgPending {
    std::string path;
    int err = 0;
    std::string detail;
};

class CfgSnapshot {
  public:
    // A taking snapshot accepts a file no writer holds open (told by a lease, else by the
    // notifications of watch, which may be null; a file first looked at by them counts once its
    // last change is settle_ms old). A file neither can tell of is read as it stands at a reload
    // (SIGHUP, or when previous is null or lacks it); else previous's copy of it is kept.
    static std::unique_ptr<CfgSnapshot> Taking(int settle_ms, CfgWatch* watch = nullptr,
                                               const CfgSnapshot* previous = nullptr, bool reload = true);
    // A reading snapshot from a manifest descriptor (the listener's): null when it does not parse.
    static std::unique_ptr<CfgSnapshot> FromManifest(int fd);
    ~CfgSnapshot();
    CfgSnapshot(const CfgSnapshot&) = delete;
    CfgSnapshot& operator=(const CfgSnapshot&) = delete;

    // The path Config opens for path: its copy ("/proc/self/fd/N"), taken now when taking. False
    // with errno set when there is none (ENOENT, Ini::NOT_REGULAR, EACCES for a file others may
    // write, which is logged, EFBIG for one larger than Ini::MAX_FILE, never read, EAGAIN for a
    // file still being written, another errno for one that could not be read: both make the
    // snapshot incomplete).
    bool OpenPath(const std::string& path, std::string* open_path);

    bool taking() const { return taking_; }
    // True when a file was still being written or could not be read (the snapshot is not to be
    // used), and which and why.
    bool unsettled() const { return unsettled_; }
    const CfgPending& pending() const { return pending_; }
    // Whether a file or folder watched has changed since this snapshot was taken.
    bool Changed() const;
    // Whether every file watched, as it is now, is complete and can be opened (as OpenPath tells);
    // *pending names the first that is not. Files whose edits count only at SIGHUP are skipped.
    bool Settled(int settle_ms, CfgWatch* watch, CfgPending* pending) const;
    // The same for files not read yet (those a start will read first).
    static bool FilesSettled(const std::vector<std::string>& paths, int settle_ms, CfgWatch* watch,
                             CfgPending* pending);
    // The files of this snapshot that are new or changed since before (null: all of them).
    std::vector<std::string> ChangedFrom(const CfgSnapshot* before) const;
    // Seals the copies and writes the manifest that a handler gets: 0, or an errno value.
    int Seal();
    int manifest_fd() const { return manifest_fd_; }
    // The descriptors a handler inherits: the manifest, the copies and their indexes.
    std::vector<int> descriptors() const;

  private:
    CfgSnapshot() = default;
    struct Entry {
        std::string path;
        int fd = -1;       // -1: watched only
        int index_fd = -1; // the index of a large copy's sections (Ini::Index), -1 for none
        CfgFileId id;
        bool sighup_only = false; // neither lease nor notification: its edits count at SIGHUP
    };
    enum class Done { Complete, Writing, SighupOnly };
    // Whether the file open as fd (looked at as id) is complete; with *leased the read lease is
    // held (released by the caller). *detail says why not.
    static Done Complete(int fd, const std::string& path, const CfgFileId& id, int settle_ms, CfgWatch* watch,
                         bool* leased, std::string* detail);
    // The previous snapshot's copy of path taken over (false when it has none).
    bool KeepPrevious(Entry* e);
    void MarkPending(const std::string& path, int err, const std::string& detail);
    const Entry* Find(const std::string& path) const;
    // The rights of a file and its folder: true when others cannot write them (else logged).
    bool RightsSafe(const std::string& path, const CfgFileId& id);
    // The folder of path and, for a link, those of its targets: true when others cannot write them.
    bool WatchFolder(const std::string& path);
    // One folder of file (reached from path): true when others cannot write it (else logged).
    bool FolderSafe(const std::string& folder, const std::string& file, const std::string& path);

    bool taking_ = false;
    int settle_ms_ = 0;
    CfgWatch* watch_ = nullptr;
    const CfgSnapshot* previous_ = nullptr;
    bool reload_ = true;
    bool unsettled_ = false;
    CfgPending pending_;
    std::vector<Entry> entries_;
    std::vector<std::pair<std::string, CfgFileId>> folders_;
    int manifest_fd_ = -1;
};

// The snapshot Config opens its files through (null: the files themselves, each checked when
// read). Not owned.
void cfg_set_snapshot(CfgSnapshot* snapshot);
CfgSnapshot* cfg_snapshot();
// True while a reading snapshot is installed: the listener checked the copies already.
bool cfg_snapshot_checked();
// The path to open for path (itself without a snapshot): false with errno set when none.
bool cfg_open_path(const std::string& path, std::string* open_path);

// The settle time of a file first looked at by notifications: VREXODBCD_SETTLE_MS in the
// environment (0-60000), else 1000 ms; -1 (logged, naming the value) when it is set to anything else.
int cfg_settle_ms();
