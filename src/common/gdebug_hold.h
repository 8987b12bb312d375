// Trace lines held back until it is known whether they are to be written: a refusal's reasons,
// say, that only the first refusal of an interval logs. While a hold lives the trace's lines go
// into memory (formatted as for the stream, time stamps included); Release writes them to the
// stream in one piece or drops them. Without an output stream (the event log, which limits floods
// itself) nothing is held and every line goes out at once.
//
// Threads: the output is switched for the whole process, so a hold is for a stretch of one
// thread's work while the process's other threads write nothing they would miss (a client
// handler's start, its reading of a data source).
#pragma once

#include <cstddef>
#include <cstdio>

class TraceHold {
  public:
    TraceHold();
    // Writes what is still held.
    ~TraceHold() { Release(true); }
    TraceHold(const TraceHold&) = delete;
    TraceHold& operator=(const TraceHold&) = delete;

    // Back to the real output, with the held lines written there when write. Later calls do
    // nothing.
    void Release(bool write);

  private:
    std::FILE* out_;
    int no_stamp_ = 0;
    std::FILE* held_ = nullptr;
    char* text_ = nullptr;
    std::size_t size_ = 0;
};
