// Temporary folders for tests: each TempDir is a fresh, private folder under $TMPDIR (or /tmp)
// that is removed with everything in it when the object goes away. One test thread owns it.
#pragma once

#include <string>

namespace vrex_test {

class TempDir {
  public:
    explicit TempDir(const std::string& prefix = "vrex");
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& path() const { return path_; }
    // Path of a name inside the folder (the file need not exist).
    std::string file(const std::string& name) const { return path_ + "/" + name; }
    // Writes text to a file inside the folder; returns its path.
    std::string write(const std::string& name, const std::string& text) const;

  private:
    std::string path_;
};

// Whole contents of a file, or the empty text when it cannot be read.
std::string read_file(const std::string& path);

} // namespace vrex_test
