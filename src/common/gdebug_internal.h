// Shared state of the trace facility's source files (gdebug*.cpp only; not for other modules).
//
// Threads: any thread. The output settings are guarded by one mutex; functions named *_locked
// expect the caller to hold it. The level table is lock-free (atomic bytes) so the enabled test
// stays one load.
#pragma once

#include <cstdio>
#include <mutex>

namespace gdebug_detail {

std::mutex& output_mutex();

// Current stream and no-time-stamp flag; caller holds output_mutex().
FILE* stream_locked();
bool no_timestamp_locked();

// Time stamp of now in the current format, at most 64 characters, into out[65].
void format_stamp_locked(char out[65]);

// Holds a stream's own lock for the whole of one entry (a line, a dump, a block): writers that
// take only that lock (a client handler's output copied into the log) never fall inside it.
class StreamHold {
  public:
    explicit StreamHold(FILE* stream) : stream_(stream) {
        if (stream_ != nullptr)
            flockfile(stream_);
    }
    ~StreamHold() {
        if (stream_ != nullptr)
            funlockfile(stream_);
    }
    StreamHold(const StreamHold&) = delete;
    StreamHold& operator=(const StreamHold&) = delete;

  private:
    FILE* stream_;
};

// Dump rows to the stream, each in one write; caller holds output_mutex() and has checked the
// stream.
void hexdump_rows_locked(FILE* stream, const unsigned char* data, unsigned size, unsigned start_offset);

} // namespace gdebug_detail
