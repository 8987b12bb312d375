// The trace facility's output captured in memory for one test. While the object lives, trace lines
// of the given flag string go to an in-memory stream (no banner; no time stamps unless asked for).
// The destructor puts the facility back: the previous output stream, no flags, the default
// time-stamp format and no event source. It runs also when an assertion ends the test early, so a
// failing test never leaves its trace settings to the next one. The newest capture receives the
// output. One test thread owns each capture.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

namespace vrex_test {

class TraceCapture {
  public:
    enum class Stamps { Off, On };

    explicit TraceCapture(const char* flags, Stamps stamps = Stamps::Off);
    ~TraceCapture();
    TraceCapture(const TraceCapture&) = delete;
    TraceCapture& operator=(const TraceCapture&) = delete;

    // The capture's stream, for tests that hand it to the facility themselves.
    std::FILE* stream() const { return stream_; }

    // Everything written so far.
    std::string text() const;
    // The written text split into lines (without their newlines).
    std::vector<std::string> lines() const;
    // True when some line equals line exactly.
    bool has_line(const std::string& line) const;
    // True when text appears anywhere in what was written.
    bool contains(const std::string& text) const;

  private:
    std::FILE* previous_;
    std::FILE* stream_ = nullptr;
    char* buf_ = nullptr;
    std::size_t len_ = 0;
};

} // namespace vrex_test
