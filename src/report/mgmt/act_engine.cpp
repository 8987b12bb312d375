// The statement routines' shared steps: devices of INTO and SET OUTPUT, the current statement,
// writing a result and failures.

#include "report/mgmt/act_engine.h"

#include "report/format/fdev.h"
#include "report/format/outdev.h"
#include "report/mgmt/engine_state.h"
#include "report/odbc/errmgr.h"
#include "report/odbc/session.h"
#include "report/odbc/stmt.h"

namespace rpt {
namespace {

// The format of a file type letter ('a' ASCII, 'd' DIF, 'e' EXPORT); 0 keeps the device's own.
int file_format(int file_type) {
    switch (file_type) {
    case 'a':
        return FMT_RAW;
    case 'd':
        return FMT_DIF;
    case 'e':
        return FMT_EXPORT;
    default:
        return 0;
    }
}

} // namespace

EngineActions& engine_actions() {
    static EngineActions actions;
    return actions;
}

int record_failure(int status, const char* file, int line, const char* first, const char* second) {
    DbErrMgr& err = qsession->Err();
    err.SetFailure(status, file, line);
    err.Add(first);
    if (second != nullptr)
        err.Add(second);
    return status;
}

void EngineActions::Reset() {
    select_text_.clear();
    rule_ = nullptr;
    later_into_ = LaterInto();
    printer_expanded_ = false;
    open_pending_ = false;
    dsn_.clear();
    batch_args_.clear();
    echo_text_.clear();
    cview_.reset();
}

DbStmt* EngineActions::stmt() {
    if (qstmt == nullptr && q_status == 0)
        record_failure(1, __FILE__, __LINE__, "No current statement");
    return qstmt.get();
}

bool EngineActions::new_statement() {
    qstmt.reset();
    rule_ = nullptr;
    later_into_ = LaterInto();
    auto created = std::make_unique<DbStmt>(qsession);
    if (!created->Valid())
        return false;
    qstmt = std::move(created);
    return true;
}

// The printer is opened by its name ("|command" pipes) unless SET PRINTER's name came from an
// expansion, which always names a file; other expanded names likewise.
// A form that the output must not overwrite.
static int open_on(OutDev& dev, int kind, const char* name, bool expanded, bool printer_expanded,
                   const char* form = nullptr) {
    if (kind == DEV_TERMINAL)
        return dev.OpenTerminal();
    if (kind == DEV_PIPE) {
        int rc = dev.Open(printer_expanded ? OPEN_FILE : OPEN_BY_NAME, printer_name.c_str(), form);
        if (rc == 0)
            dev.SetKind(DEV_PIPE);
        return rc;
    }
    return dev.Open(expanded ? OPEN_FILE : OPEN_BY_NAME, name != nullptr ? name : "", form);
}

int EngineActions::into_device(int kind, int file_type, const char* name, bool expanded, bool copy) {
    std::unique_ptr<OutDev> old = std::move(qdev_into);
    qdev_into = std::make_unique<OutDev>();
    const char* form = copy && old != nullptr ? old->FormName() : nullptr;
    int rc = open_on(*qdev_into, kind, name, expanded, printer_expanded_, form);
    if (rc != 0)
        return q_status;
    if (copy && old != nullptr) {
        qdev_into->SetFormatType(old->FormatType());
        qdev_into->SetFormName(old->FormName());
    }
    if (int fmt = file_format(file_type))
        qdev_into->SetFormatType(fmt);
    return 0;
}

int EngineActions::into_later(int kind, int file_type, const char* name, bool expanded) {
    later_into_.waiting = true;
    later_into_.kind = kind;
    later_into_.file_type = file_type;
    later_into_.name = name != nullptr ? name : "";
    later_into_.expanded = expanded;
    later_into_.form_after = false;
    return 0;
}

int EngineActions::open_into() {
    if (!later_into_.waiting)
        return 0;
    LaterInto into = std::move(later_into_);
    later_into_ = LaterInto();
    std::string form = qdev_into != nullptr && qdev_into->FormName() != nullptr ? qdev_into->FormName() : "";
    int rc = into_device(into.kind, into.file_type, into.name.c_str(), into.expanded, true);
    if (rc != 0)
        return rc;
    // A USING after INTO decided the format last.
    if (into.form_after && !form.empty()) {
        qdev_into->SetFormName(form.c_str());
        qdev_into->SetFormatType(FMT_FORM);
    }
    return 0;
}

int EngineActions::out_device(int kind, int file_type, const char* name, bool expanded) {
    auto dev = std::make_unique<OutDev>();
    qdev_out.reset();
    int rc = open_on(*dev, kind, name, expanded, printer_expanded_);
    qdev_out = std::move(dev);
    if (rc != 0)
        return q_status;
    if (int fmt = file_format(file_type))
        qdev_out->SetFormatType(fmt);
    return 0;
}

int EngineActions::write_result() {
    if (open_into() != 0)
        return q_status;
    if (qstmt == nullptr || qdev_into == nullptr || qstmt->ColCount() == 0)
        return q_status;
    if (qdev_into->FormatType() == FMT_API)
        return 0;
    // The host's and the null device have no stream: their result stays for reading (whose readers
    // answer 42 for any format but their own) instead of a form or data format writing to nowhere.
    if (qdev_into->Stream() == nullptr)
        return qdev_into->Kind() == DEV_API ? 0
                                            : record_failure(42, __FILE__, __LINE__, "Wrong output device");
    FormatDev* fdev = qdev_into->FmtDev();
    if (fdev == nullptr)
        return q_status;
    int rc = fdev->Exec(*qstmt, qdev_into->Stream());
    qstmt.reset();
    rule_ = nullptr;
    qdev_into.reset();
    return rc < 0 ? q_status : 0;
}

} // namespace rpt
