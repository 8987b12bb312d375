// How the listener knows that a writer is done with a configuration file it cannot take a lease on
// (a file of another owner, such as root's files read by a server that runs as an unprivileged
// user; a file system without leases): file-change notifications (inotify), which any reader of a
// file may have. A file counts as complete once a close after writing, or a rename into place,
// follows its last modification. A file first looked at (no notifications from before) counts once
// it has not changed for the settle time. Where no notification can be had either, edits of the
// file count only at SIGHUP. How each file's edits are taken is logged once, when it is not by
// lease.
//
// Threads: the listener's poll thread (one object, held across snapshots).
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

struct CfgFileId;

class CfgWatch {
  public:
    CfgWatch();
    ~CfgWatch();
    CfgWatch(const CfgWatch&) = delete;
    CfgWatch& operator=(const CfgWatch&) = delete;

    enum class State {
        Complete,  // no write since the last close after writing (or rename into place)
        Writing,   // written since, not yet closed
        Unwatched, // no notification can be had: its edits count only at SIGHUP
    };
    // The state of the file at path, looked at as id, whose lease was refused with lease_err.
    // Logs, once for each file, how its edits are taken.
    State Look(const std::string& path, const CfgFileId& id, int settle_ms, int lease_err);
    // The notifications' descriptor (-1 when none can be had): readable when a file changed.
    int descriptor() const { return fd_; }

  private:
    struct File {
        std::string path;
        std::string name; // in its folder
        int dir_wd = -1;
        int file_wd = -1;
        dev_t dev = 0;
        ino_t ino = 0;
        bool dirty = false;   // written since the last close after writing
        bool assumed = false; // no notification since it was first looked at: the settle time decides
        int told = -1;        // the State last logged
    };
    void Drain();
    void Apply(int wd, uint32_t mask, const char* name);
    void Tell(File& f, State state, int lease_err, int watch_err);

    int fd_ = -1;
    int init_err_ = 0;
    std::vector<File> files_;
};

// The processes that hold the file id open for writing, as " by process 812 (rsync)" (several
// joined by ", "), or "" when none can be seen (those of other users are hidden from one that
// is not root).
std::string cfg_writers_of(const CfgFileId& id);
