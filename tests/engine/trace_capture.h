// Test helpers for the engine's services: the trace redirected into a temporary file (no time
// stamps) with a chosen flag string, read back as text; and a private scratch folder.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "common/gdebug.h"

namespace engine_test {

// While alive, trace lines go to a temporary file; the trace is switched off again at the end.
class TraceCapture {
  public:
    explicit TraceCapture(const char* flags, bool timestamps = false) : file_(std::tmpfile()) {
        gdebug_set_output_ex(file_, timestamps ? 0 : 1);
        gdebug_set_flags_ex(flags, 0);
    }
    ~TraceCapture() {
        gdebug_set_output_ex(nullptr, 0);
        gdebug_set_flags_ex("", 0);
        if (file_)
            std::fclose(file_);
    }
    TraceCapture(const TraceCapture&) = delete;
    TraceCapture& operator=(const TraceCapture&) = delete;

    // Everything written so far.
    std::string text() const {
        std::fflush(file_);
        std::string out;
        std::rewind(file_);
        char buf[4096];
        size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, file_)) > 0)
            out.append(buf, n);
        std::fseek(file_, 0, SEEK_END);
        return out;
    }

  private:
    FILE* file_;
};

// A fresh folder under the system's temporary directory, removed with its contents at the end.
class ScratchDir {
  public:
    ScratchDir() {
        std::string tmpl = (std::filesystem::temp_directory_path() / "vrex-engine-XXXXXX").string();
        if (mkdtemp(tmpl.data()) != nullptr)
            path_ = tmpl;
    }
    ~ScratchDir() {
        std::error_code ec;
        if (!path_.empty())
            std::filesystem::remove_all(path_, ec);
    }
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;

    const std::string& path() const { return path_; }

  private:
    std::string path_;
};

} // namespace engine_test
