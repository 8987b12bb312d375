// The driver's trace (of the module linked into the test) written to a temporary file while the
// object lives; the destructor stops the trace and closes the file.
//
// Threads: one test thread owns it; tracing threads must end before it goes.
#pragma once

#include <string>
#include <vector>

#include "support/temp_dir.h"

namespace vrex_test {

class DriverTrace {
  public:
    explicit DriverTrace(const char* flags);
    ~DriverTrace();
    DriverTrace(const DriverTrace&) = delete;
    DriverTrace& operator=(const DriverTrace&) = delete;

    std::string text() const { return read_file(path_); }
    std::vector<std::string> lines() const;
    // The lines with the time, process and thread stamp cut off ("A2: text").
    std::vector<std::string> bodies() const;
    bool has_body(const std::string& body) const;

  private:
    TempDir dir_{"vrextrace"};
    std::string path_;
};

} // namespace vrex_test
