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
// for writing; where no lease can be had (a file of another owner, a file system without them), a
// file counts once it has not changed for the settle time.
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

class CfgSnapshot {
  public:
    // A taking snapshot accepts a file no writer holds open; where that cannot be told, one whose
    // last change is at least settle_ms old.
    static std::unique_ptr<CfgSnapshot> Taking(int settle_ms);
    // A reading snapshot from a manifest descriptor (the listener's): null when it does not parse.
    static std::unique_ptr<CfgSnapshot> FromManifest(int fd);
    ~CfgSnapshot();
    CfgSnapshot(const CfgSnapshot&) = delete;
    CfgSnapshot& operator=(const CfgSnapshot&) = delete;

    // The path Config opens for path: its copy ("/proc/self/fd/N"), taken now when taking. False
    // with errno set when there is none (ENOENT, Ini::NOT_REGULAR, EACCES for a file others may
    // write, which is logged, EFBIG for one larger than Ini::MAX_FILE, never read, EAGAIN for a
    // file still being written).
    bool OpenPath(const std::string& path, std::string* open_path);

    bool taking() const { return taking_; }
    // True when a file was still being written (the snapshot is not to be used), and its path.
    bool unsettled() const { return unsettled_; }
    const std::string& unsettled_path() const { return unsettled_path_; }
    // Whether a file or folder watched has changed since this snapshot was taken.
    bool Changed() const;
    // Whether every file watched, as it is now, is complete: no writer holds it open (where that
    // cannot be told: it has not changed for settle_ms).
    // *writing names the first that is not.
    bool Settled(int settle_ms, std::string* writing) const;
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
    };
    const Entry* Find(const std::string& path) const;
    // The rights of a file and its folder: true when others cannot write them (else logged).
    bool RightsSafe(const std::string& path, const CfgFileId& id);
    // The folder of path and, for a link, those of its targets: true when others cannot write them.
    bool WatchFolder(const std::string& path);
    // One folder of file (reached from path): true when others cannot write it (else logged).
    bool FolderSafe(const std::string& folder, const std::string& file, const std::string& path);

    bool taking_ = false;
    int settle_ms_ = 0;
    bool unsettled_ = false;
    std::string unsettled_path_;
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

// The settle time: VREXODBCD_SETTLE_MS in the environment (0-60000), else 1000 ms; -1 (logged,
// naming the value) when it is set to anything else.
int cfg_settle_ms();
