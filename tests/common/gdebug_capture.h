// Test helper: captures the trace facility's output in memory for one test.
//
// On construction the trace output becomes an in-memory stream with the given flag string (no
// banner); on destruction the facility is put back to its start state (no stream, all levels 0,
// default time-stamp format, no event source). The newest capture receives the output.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "common/gdebug.h"

namespace vrex_test {

class TraceCapture {
  public:
    explicit TraceCapture(const char* flags, bool no_timestamp = true) {
        stream_ = open_memstream(&buf_, &len_);
        gdebug_set_output_ex(stream_, no_timestamp ? 1 : 0);
        gdebug_set_flags_ex(flags, 0);
    }
    ~TraceCapture() {
        gdebug_set_output_ex(nullptr, 0);
        gdebug_set_flags_ex("", 0);
        gdebug_set_timefmt(nullptr);
        gdebug_set_event_source(nullptr);
        std::fclose(stream_);
        std::free(buf_);
    }
    TraceCapture(const TraceCapture&) = delete;
    TraceCapture& operator=(const TraceCapture&) = delete;

    FILE* stream() const { return stream_; }

    // Everything written so far.
    std::string text() {
        std::fflush(stream_);
        return std::string(buf_, len_);
    }

    // The written text split into lines (without their newlines).
    std::vector<std::string> lines() {
        std::vector<std::string> out;
        std::string all = text();
        std::size_t start = 0;
        for (std::size_t nl; (nl = all.find('\n', start)) != std::string::npos; start = nl + 1)
            out.push_back(all.substr(start, nl - start));
        if (start < all.size())
            out.push_back(all.substr(start));
        return out;
    }

    // True when some line equals line exactly.
    bool has_line(const std::string& line) {
        for (const auto& l : lines())
            if (l == line)
                return true;
        return false;
    }

  private:
    FILE* stream_ = nullptr;
    char* buf_ = nullptr;
    std::size_t len_ = 0;
};

} // namespace vrex_test
