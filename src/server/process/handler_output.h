// A client handler's output (its trace, anything it writes to standard output or error) as the
// listener copies it into the log it shares with every other handler: only whole lines go in, so
// that a line of one handler is never cut by another's. A line's start is kept until its end
// arrives; a line longer than MAX_LINE is written in pieces, each a line of its own, marked as
// one line's: every piece but the last ends with CONTINUED_MARK, and every piece but the first
// begins with the handler's process number in parentheses and CONTINUED_MARK ("(4711) ... ").
// Carriage returns are removed.
//
// Threads: one object per handler, used by that handler's pipe watcher only, but for
// set_process_id (any thread). The writes to the shared log are whole stdio calls, which the
// stream's own lock keeps apart from the other writers' (other handlers, and the listener's trace,
// which holds that lock for each whole entry: a line, a dump).
#pragma once

#include <sys/types.h>

#include <atomic>
#include <cstddef>
#include <cstdio>
#include <string>

class HandlerOutput {
  public:
    // The longest line written whole (bytes, without its line end): the trace's own lines are
    // far shorter, so only output of another kind is ever cut.
    static constexpr size_t MAX_LINE = 8192;
    static constexpr const char* CONTINUED_MARK = " ...";

    explicit HandlerOutput(FILE* log) : log_(log) {}

    // The handler's process number, known once it has been started (0 until then).
    void set_process_id(pid_t pid) { pid_.store(pid); }

    // Takes what one read of the pipe gave: writes the lines it ends, keeps the rest.
    void Take(const char* data, size_t size);
    // The pipe has ended: a last line without its line end is written with one.
    void Finish();

  private:
    // Appends the kept line's text to out as a piece (not its end) and starts the next piece.
    void Cut(std::string& out);
    // One write of whole lines into the log, flushed.
    void Write(const std::string& out);

    FILE* log_;
    std::atomic<pid_t> pid_{0};
    std::string line_;       // the start of a line whose end has not arrived
    bool continued_ = false; // line_ continues a line of which a piece is written already
};
