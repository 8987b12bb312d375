// The scanner's stack of sources: script files, statement texts of the caller and internal texts
// that the scanner pushes while it rewrites a statement. The top source is read until it ends;
// popping it goes on with the one below and gives the session the arguments ($1..) of the nearest
// source that has any. Also the lookup of script and form files along VREX_PATH.
//
// Threads: single-threaded; the stack is process-wide and unlocked.
#pragma once

#include <sys/types.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace rpt {

class ScanSource {
  public:
    ScanSource() = default;
    ~ScanSource();
    ScanSource(const ScanSource&) = delete;
    ScanSource& operator=(const ScanSource&) = delete;

    // Each push makes an empty source the new top. The file source owns the stream (standard
    // input excepted); the texts are copied.
    static ScanSource* PushFile(std::unique_ptr<ScanSource> src, const char* path, std::FILE* stream);
    static ScanSource* PushString(std::unique_ptr<ScanSource> src, const char* text, int length);
    static ScanSource* PushInternal(std::unique_ptr<ScanSource> src, const char* text, int length);

    // Copies the arguments and makes them the session's $1..; argc 0 drops them.
    void SetArgs(int argc, const char* const* argv);

    // The next byte (1..255 for text), or 0 once the source has nothing more.
    int GetChar();

    // True once everything was delivered.
    bool AtEnd() const;
    int Type() const { return type_; }
    int Line() const { return line_; }
    // The number of the line the last character read came from (a file's last line may have no
    // line end, so Line() has not counted it).
    int CurrentLine() const { return partial_ ? line_ + 1 : line_; }
    const char* Path() const { return path_.empty() ? nullptr : path_.c_str(); }
    int ArgCount() const { return static_cast<int>(args_.size()); }
    ScanSource* Next() const { return next_.get(); }

  private:
    static ScanSource* Push(std::unique_ptr<ScanSource> src);
    bool Fill();
    bool FillText();
    bool FillFile();
    bool ReadLine();

    std::unique_ptr<ScanSource> next_;
    std::FILE* stream_ = nullptr;
    std::string buffer_;
    std::size_t pos_ = 0;
    bool filled_ = false;
    int line_ = 0;
    bool partial_ = false; // the line in the buffer has no line end
    std::string path_;
    bool at_end_ = false;
    int type_ = 0;
    std::vector<std::string> args_;
    std::vector<const char*> argv_;

    friend void scan_pop();
    friend bool scan_reads_file(dev_t device, ino_t inode);
};

// The top of the stack, or null when it is empty.
ScanSource* scan_top();

// Pops the top source (closing its file) and restores the nearest arguments.
void scan_pop();

// Pops every source.
void scan_pop_all();

// True when a script file on the stack (the one being read or one that called it) is the file
// with this device and inode, whatever name or link reached it.
bool scan_reads_file(dev_t device, ino_t inode);

// Resolves a script or form-file name: as given (then with its file name lower-cased), then along
// VREX_PATH (each element joined with "/", then with the file name lower-cased). An absolute name is only
// tried as given; an empty element ends the search; a path over 1023 characters is never found.
bool find_script(std::string& result, const char* name);

} // namespace rpt
