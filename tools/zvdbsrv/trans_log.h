// The transaction stack of one zvdbsrv connection and its undo logs (see trans.h for the
// protocol around it).
//
// Threads: single-threaded; used by the poll loop only.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

class ZvTxStack {
  public:
    int level() const { return static_cast<int>(levels_.size()); }
    bool prepared() const { return prepared_; }
    bool active() const { return !levels_.empty() || prepared_; }
    uint32_t id(int level) const { return levels_[static_cast<size_t>(level)].id; }
    // Position of id from the innermost level outwards, or -1.
    int find(uint32_t id) const;

    // Opens a level; a prepared transaction is committed first.
    void begin(uint32_t id);
    // Adds an undo action to the innermost level (or to the prepared work).
    void add_undo(std::function<void()> undo);
    // Ends every level from `level` on, running their undo actions newest first.
    void rollback_to(int level);
    // Commits the innermost `count` levels into the one around them; when none is left the work
    // is prepared (final false) or forgotten (final true).
    void commit(int count, bool final);
    // Forgets prepared work.
    void finish_prepared();
    // Rolls back everything, prepared work included.
    void abandon();

  private:
    struct Level {
        uint32_t id = 0;
        std::vector<std::function<void()>> undo;
    };
    static void run(std::vector<std::function<void()>>& undo);

    std::vector<Level> levels_;
    std::vector<std::function<void()>> prepared_undo_;
    bool prepared_ = false;
};
