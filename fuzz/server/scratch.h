// A private scratch folder of a fuzz process for the files an entry writes: made on first use,
// removed with the files named through it at exit.
//
// Threads: one thread at a time.
#pragma once

#include <string>
#include <string_view>
#include <vector>

class FuzzScratch {
  public:
    // prefix names the folder in TMPDIR (or /tmp); empty() tells when it could not be made.
    explicit FuzzScratch(const char* prefix);
    ~FuzzScratch();
    FuzzScratch(const FuzzScratch&) = delete;
    FuzzScratch& operator=(const FuzzScratch&) = delete;

    bool empty() const { return dir_.empty(); }
    std::string path(const char* name) const { return dir_ + "/" + name; }
    // Writes a new file (never a rewritten one: truncating can make the file system flush it on
    // close) with mode 0600; false when that failed.
    bool write(const char* name, std::string_view text);

  private:
    std::string dir_;
    std::vector<std::string> names_;
};
