// Output devices: opening, cloning and closing their share of a stream.

#include "report/format/outdev.h"

#include <cstdio>

#include "report/mgmt/engine_state.h"
#include "report/util/debug.h"
#include "report/util/panic.h"

namespace rpt {

// Gives an output device its share of a stream and takes it back. The open methods go through
// Reopen, which closes the old share before making a new reference, and the destructor closes too.
// Clones hold the same reference, whose own count decides when the stream ends.
OutDev::OutDev() {
    debug_print('Q', 3, "OutDev::OutDev()");
}

OutDev::~OutDev() {
    debug_print('Q', 3, "OutDev::~OutDev()");
    Close();
}

std::unique_ptr<OutDev> OutDev::Clone() const {
    debug_print('Q', 3, "OutDev::Clone()");
    auto copy = std::make_unique<OutDev>();
    copy->kind_ = kind_;
    copy->fmt_type_ = fmt_type_;
    if (ref_ != nullptr) {
        // The shared_ptr only keeps the reference object alive; this separate count tells CloseDev
        // whether to flush or to close the stream, so both must grow together.
        ref_->CloneDev();
        copy->ref_ = ref_;
    }
    if (fmt_dev_ != nullptr)
        copy->fmt_dev_ = fmt_dev_->Clone();
    return copy;
}

int OutDev::Close() {
    debug_print('Q', 3, "OutDev::Close() ref=%p", static_cast<void*>(ref_.get()));
    if (ref_ != nullptr) {
        // Has to come before CloseDev, while the reference is still open. FmtDev reads the count
        // for the remaining sharers, to separate their next page from the finished one.
        if (fmt_dev_ != nullptr && fmt_dev_->DeviceUsed())
            ref_->MarkUsed();
        std::shared_ptr<OutDevRef> ref = std::move(ref_);
        ref->CloseDev();
    }
    fmt_type_ = FMT_FIELD;
    fmt_dev_.reset();
    return q_status;
}

OutDevRef& OutDev::Reopen() {
    Close();
    ref_ = std::make_shared<OutDevRef>();
    return *ref_;
}

int OutDev::Open(int mode, const char* name, const char* form) {
    debug_print('Q', 3, "OutDev::Open(%d,'%s')", mode, name != nullptr ? name : "");
    OutDevRef& ref = Reopen();
    int rc = ref.OpenDev(mode, name, form);
    // The fresh reference stays in place without a stream; a later Close accepts it because its
    // count is still 1.
    if (rc != 0)
        return rc;
    kind_ = ref.DevType() == Dtype_PIPE ? DEV_PIPE : DEV_FILE;
    fmt_type_ = FMT_FIELD;
    fmt_dev_.reset();
    return 0;
}

int OutDev::OpenAPI() {
    debug_print('Q', 3, "OutDev::OpenAPI()");
    Reopen().SetDev(Dtype_API, nullptr);
    kind_ = DEV_API;
    fmt_type_ = FMT_API;
    return 0;
}

int OutDev::OpenTerminal() {
    debug_print('Q', 3, "OutDev::OpenTerminal()");
    Reopen().SetDev(Dtype_STDOUT, stdout);
    kind_ = DEV_TERMINAL;
    fmt_type_ = FMT_FIELD;
    return 0;
}

void OutDev::SetFormatType(int type) {
    fmt_type_ = type;
    // The old format device was made for the previous type; FmtDev builds the next one.
    fmt_dev_.reset();
}

void OutDev::SetFormName(const char* name) {
    form_name_ = name != nullptr ? name : "";
}

} // namespace rpt
