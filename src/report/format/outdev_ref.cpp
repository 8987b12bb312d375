// The counted stream of output devices: opening files and pipes (never over a file the engine is
// reading), sharing, closing and reporting what a close lost.

#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include "report/format/outdev.h"
#include "report/format/outdev_pipe.h"
#include "report/mgmt/engine_state.h"
#include "report/mgmt/scansrc.h"
#include "report/odbc/session.h"
#include "report/util/debug.h"
#include "report/util/panic.h"

namespace rpt {
namespace {

void add_errno_line(DbErrMgr& err, int saved_errno) {
    if (saved_errno != 0)
        err.Add(std::strerror(saved_errno));
}

// Failure 12 when target is a file the engine is reading: a script on the source stack (opening
// it for writing empties it, the rest of the script is lost and the report's own lines would be
// read as statements) or the form the report is laid out by. Compared by device and inode, so
// another name, a symbolic or a hard link reach the same file. A file that does not exist yet is
// nobody's input.
int refuse_own_input(DbErrMgr& err, const char* target, const char* name, const char* form) {
    struct stat out {};
    if (stat(target, &out) != 0)
        return 0;
    const char* what = nullptr;
    struct stat in {};
    if (scan_reads_file(out.st_dev, out.st_ino))
        what = "Output file is a script being run:";
    else if (form != nullptr && stat(form, &in) == 0 && in.st_dev == out.st_dev && in.st_ino == out.st_ino)
        what = "Output file is the form in use:";
    if (what == nullptr)
        return 0;
    err.SetFailure(12, __FILE__, __LINE__);
    err.Add(what);
    err.Add(name);
    return q_status;
}

} // namespace

OutDevRef::OutDevRef() {
    debug_print('Q', 3, "OutDevRef::OutDevRef()");
}

OutDevRef::~OutDevRef() = default;

void OutDevRef::SetDev(int dtype, std::FILE* fp) {
    debug_print('Q', 3, "OutDevRef::SetDev(dtype=%d, fp=%p)", dtype, static_cast<void*>(fp));
    RPT_ASSERT(ref_cnt_ == 1);
    RPT_ASSERT(dtype_ == Dtype_NONE);
    dtype_ = dtype;
    fp_ = fp;
}

void OutDevRef::CloneDev() {
    debug_print('Q', 3, "OutDevRef::CloneDev()");
    RPT_ASSERT(ref_cnt_ > 0);
    RPT_ASSERT(dtype_ != Dtype_NONE);
    ++ref_cnt_;
}

void OutDevRef::MarkUsed() {
    debug_print('Q', 3, "OutDevRef::MarkUsed()");
    RPT_ASSERT(ref_cnt_ > 0);
    RPT_ASSERT(dtype_ != Dtype_NONE);
    ++used_;
}

int OutDevRef::OpenDev(int mode, const char* name, const char* form) {
    debug_print('Q', 3, "OutDevRef::OpenDev(%d,'%s')", mode, name != nullptr ? name : "");
    RPT_ASSERT(ref_cnt_ == 1);
    RPT_ASSERT(dtype_ == Dtype_NONE);
    RPT_ASSERT(qsession != nullptr);
    const char* target = name != nullptr ? name : "";
    bool pipe = mode == OPEN_PIPE;
    if (mode == OPEN_BY_NAME && target[0] == '|') {
        pipe = true;
        ++target;
    }
    DbErrMgr& err = qsession->Err();
    if (target[0] == '\0') {
        err.SetFailure(54, __FILE__, __LINE__);
        err.Add("Empty file name or piped command");
        err.Add(name != nullptr ? name : "");
        return q_status;
    }
    errno = 0;
    std::FILE* fp = nullptr;
    if (pipe) {
        pipe_ = std::make_unique<PipeSink>();
        fp = pipe_open(*pipe_, target);
        if (fp == nullptr)
            pipe_.reset();
    } else {
        if (refuse_own_input(err, target, name, form) != 0)
            return q_status;
        fp = std::fopen(target, "w");
    }
    if (fp == nullptr) {
        int saved = errno;
        char line[64];
        std::snprintf(line, sizeof line,
                      pipe ? "Unable to open pipe: errno=%d" : "Unable to open file: errno=%d", saved);
        err.SetFailure(12, __FILE__, __LINE__);
        err.Add(line);
        err.Add(name);
        add_errno_line(err, saved);
        return q_status;
    }
    SetDev(pipe ? Dtype_PIPE : Dtype_FILE, fp);
    return 0;
}

int OutDevRef::CloseDev() {
    debug_print('Q', 3, "OutDevRef::CloseDev() - ref_cnt=%d, fp=%p", ref_cnt_, static_cast<void*>(fp_));
    RPT_ASSERT(ref_cnt_ > 0);
    RPT_ASSERT(ref_cnt_ == 1 || dtype_ != Dtype_NONE);
    if (ref_cnt_ > 1) {
        if (fp_ != nullptr)
            std::fflush(fp_);
        --ref_cnt_;
        return 0;
    }
    int rc = 0;
    int saved = 0;
    if (fp_ != nullptr) {
        errno = 0;
        // A write that failed earlier lost output just as a failing flush does.
        bool lost = std::ferror(fp_) != 0;
        if (dtype_ == Dtype_FILE) {
            rc = std::fclose(fp_);
            saved = errno;
            if (lost && rc == 0)
                rc = -1;
        } else if (dtype_ == Dtype_PIPE) {
            // Output written into the stream is lost when the flush or the command fails, even
            // when no page was finished: both count then, not only after a used page.
            int flush_rc = std::fclose(fp_);
            saved = errno;
            if (lost || pipe_->write_errno != 0) {
                flush_rc = -1;
                saved = pipe_->write_errno;
            }
            if (used_ != 0 || pipe_->bytes > 0)
                rc = flush_rc != 0 ? flush_rc : pipe_->wait_status;
            pipe_.reset();
        } else {
            std::fflush(fp_);
        }
    }
    dtype_ = Dtype_NONE;
    fp_ = nullptr;
    ref_cnt_ = 0;
    debug_print('Q', 3, "OutDevRef::~OutDevRef()");
    if (rc != 0 && qsession != nullptr) {
        char line[80];
        std::snprintf(line, sizeof line, "Unable to close device: rc=%d, errno=%d", rc, saved);
        DbErrMgr& err = qsession->Err();
        err.SetFailure(12, __FILE__, __LINE__);
        err.Add(line);
        add_errno_line(err, saved);
        return q_status;
    }
    return 0;
}

} // namespace rpt
