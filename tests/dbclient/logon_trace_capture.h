// Test helper: captures the trace lines written while the object lives (letters and levels as
// given), so tests can look for the exact texts the library traces.
#pragma once

#include <cstdio>
#include <string>

#include "common/gdebug.h"

namespace logon_test {

class TraceCapture {
  public:
    explicit TraceCapture(const char* flags = "P3I2")
        : previous_(gdebug_get_output()), file_(std::tmpfile()) {
        gdebug_set_output_ex(file_, 1);
        gdebug_set_flags_ex(flags, 0);
    }
    ~TraceCapture() {
        gdebug_set_flags_ex("", 0);
        gdebug_set_output_ex(previous_, 1);
        if (file_ != nullptr)
            std::fclose(file_);
    }
    TraceCapture(const TraceCapture&) = delete;
    TraceCapture& operator=(const TraceCapture&) = delete;

    // Everything traced so far.
    std::string text() const {
        std::string out;
        if (file_ == nullptr)
            return out;
        std::fflush(file_);
        std::rewind(file_);
        char chunk[4096];
        std::size_t n;
        while ((n = std::fread(chunk, 1, sizeof chunk, file_)) > 0)
            out.append(chunk, n);
        std::fseek(file_, 0, SEEK_END);
        return out;
    }
    bool contains(const std::string& s) const { return text().find(s) != std::string::npos; }

  private:
    std::FILE* previous_;
    std::FILE* file_;
};

} // namespace logon_test
