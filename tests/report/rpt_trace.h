// The report engine's trace captured in a temporary file for one test; the destructor sets the
// trace back to no flags and no stream (closing the file).
// Thread rule: the trace settings are process-wide; one test thread holds an RptTrace at a time.
#pragma once

#include <cstdio>
#include <string>

#include "report/util/debug.h"

namespace rpt_test {

class RptTrace {
  public:
    explicit RptTrace(const char* flags) : file_(std::tmpfile()) { rpt::debug_init(flags, file_); }
    ~RptTrace() { rpt::debug_init("", nullptr); }
    RptTrace(const RptTrace&) = delete;
    RptTrace& operator=(const RptTrace&) = delete;

    std::string text() const {
        std::fflush(file_);
        long end = std::ftell(file_);
        std::string out(static_cast<std::size_t>(end), '\0');
        std::rewind(file_);
        std::size_t got = std::fread(out.data(), 1, out.size(), file_);
        out.resize(got);
        std::fseek(file_, 0, SEEK_END);
        return out;
    }

  private:
    std::FILE* file_;
};

} // namespace rpt_test
