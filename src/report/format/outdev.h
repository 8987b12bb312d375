// Output devices: where a report goes (terminal, file, pipe to a command, printer, or the host
// that fetches rows itself) and in which format. Clones of a device share one stream through a
// counted OutDevRef; the stream closes when the last sharer closes, and a close that loses output
// is reported through the session's failure record.
//
// Threads: single-threaded, like the engine.
#pragma once

#include <cstdio>
#include <memory>
#include <string>

#include "report/format/fdev.h"

namespace rpt {

// Device kinds.
constexpr int DEV_NONE = 0;
constexpr int DEV_API = 1;
constexpr int DEV_TERMINAL = 2;
constexpr int DEV_PIPE = 3; // also the printer
constexpr int DEV_FILE = 4;

// Stream types of a reference.
constexpr int Dtype_NONE = 0;
constexpr int Dtype_API = 1;
constexpr int Dtype_STDOUT = 2;
constexpr int Dtype_FILE = 3;
constexpr int Dtype_PIPE = 4;

// Open modes: decide by the name ("|command" is a pipe), always a file, always a pipe.
constexpr int OPEN_BY_NAME = 0;
constexpr int OPEN_FILE = 1;
constexpr int OPEN_PIPE = 2;

struct PipeSink;

class OutDevRef {
  public:
    OutDevRef();
    ~OutDevRef();
    OutDevRef(const OutDevRef&) = delete;
    OutDevRef& operator=(const OutDevRef&) = delete;

    // Only on a fresh reference.
    void SetDev(int dtype, std::FILE* fp);
    // 0, or the failure status recorded in the session. A file that is a script being run, or
    // the form file named by form (the one the output is laid out by), is refused (status 12)
    // before anything is opened.
    int OpenDev(int mode, const char* name, const char* form = nullptr);
    // Flushes a shared stream, or closes the last share; 0 or the failure status.
    int CloseDev();
    void CloneDev();
    void MarkUsed();

    int RefCount() const { return ref_cnt_; }
    std::FILE* Stream() const { return fp_; }
    int UsedCount() const { return used_; }
    int DevType() const { return dtype_; }

  private:
    int ref_cnt_ = 1;
    std::FILE* fp_ = nullptr;
    int used_ = 0;
    int dtype_ = Dtype_NONE;
    std::unique_ptr<PipeSink> pipe_;
};

class OutDev {
  public:
    OutDev();
    ~OutDev();
    OutDev(const OutDev&) = delete;
    OutDev& operator=(const OutDev&) = delete;

    // A device of the same kind and format sharing the stream; the form name is not copied.
    std::unique_ptr<OutDev> Clone() const;
    // Gives up this device's share of the stream; returns q_status.
    int Close();
    // Opens a file or pipe; form: a form file that must not be the output (see OutDevRef::OpenDev).
    int Open(int mode, const char* name, const char* form = nullptr);
    int OpenAPI();
    int OpenTerminal();
    void SetFormatType(int type);
    void SetFormName(const char* name);
    // Creates the format device for the format type (replacing the one it had); a form device
    // takes the form name, which must be set.
    FormatDev* FmtDev();

    int Kind() const { return kind_; }
    void SetKind(int kind) { kind_ = kind; }
    int FormatType() const { return fmt_type_; }
    const char* FormName() const { return form_name_.empty() ? nullptr : form_name_.c_str(); }
    FormatDev* Format() const { return fmt_dev_.get(); }
    void SetFormat(std::unique_ptr<FormatDev> dev) { fmt_dev_ = std::move(dev); }
    OutDevRef* Ref() const { return ref_.get(); }
    std::FILE* Stream() const { return ref_ != nullptr ? ref_->Stream() : nullptr; }

  private:
    // The new reference of an open; the previous share is closed first.
    OutDevRef& Reopen();

    int kind_ = DEV_NONE;
    int fmt_type_ = FMT_FIELD;
    std::unique_ptr<FormatDev> fmt_dev_;
    std::string form_name_;
    // Shared by the clones; the stream itself closes when the count of the reference says so.
    std::shared_ptr<OutDevRef> ref_;
};

} // namespace rpt
