// The placeholders of form lines and the filling of a line: the date, the page number, script
// arguments and column values written over the blanks the placeholders left in the text.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <vector>

#include "report/format/fdev_form.h"
#include "report/format/format_calc.h"
#include "report/format/strftime.h"
#include "report/odbc/session.h"
#include "report/odbc/stmt.h"
#include "report/odbc/value.h"
#include "report/util/panic.h"

namespace rpt {

FDev_FORM::Ref::~Ref() {
    // Long chains are unlinked one by one, not by recursion.
    std::unique_ptr<Ref> next = std::move(next_);
    while (next != nullptr)
        next = std::move(next->next_);
}

const char* FDev_FORM::Ref::Text(FDev_FORM& /*form*/, DbStmt& /*stmt*/) {
    return nullptr;
}

void FDev_FORM::Ref::Place(char* buf, int size, const char* text, int len) const {
    int n = std::min(len, size - 1 - pos_);
    if (pos_ < 0 || n <= 0)
        return;
    std::memcpy(buf + pos_, text, static_cast<size_t>(n));
}

void FDev_FORM::Ref::Put(FDev_FORM& form, DbStmt& stmt, char* buf, int size) {
    const char* text = Text(form, stmt);
    if (text != nullptr)
        Place(buf, size, text, static_cast<int>(std::strlen(text)));
}

void FDev_FORM::Ref::PutBreak(FDev_FORM& form, CalcRule& rule, char* buf, int size) {
    Put(form, rule.Stmt(), buf, size);
}

const char* FDev_FORM::Ref_DATE::Text(FDev_FORM& form, DbStmt& stmt) {
    if (first_use_ == 0)
        first_use_ = static_cast<int64_t>(std::time(nullptr));
    const char* pattern = stmt.DateFmt();
    if (pattern == nullptr)
        pattern = form.Session().DateFmt();
    if (pattern == nullptr)
        pattern = "%m/%d/%Y";
    std::time_t when = static_cast<std::time_t>(first_use_);
    struct tm local {};
    localtime_r(&when, &local);
    char* out = form.TextBuf();
    if (format_strftime(out, kTextBufSize, pattern, &local) <= 0)
        out[0] = '\0';
    return out;
}

const char* FDev_FORM::Ref_PAGE::Text(FDev_FORM& form, DbStmt& /*stmt*/) {
    std::snprintf(form.TextBuf(), kTextBufSize, "%-5d", form.PageNumber());
    return form.TextBuf();
}

const char* FDev_FORM::Ref_PARAM::Text(FDev_FORM& form, DbStmt& /*stmt*/) {
    // The arguments may have changed since the form was read (another script's).
    if (idx_ >= form.Session().ArgCount())
        return nullptr;
    return form.Session().Arg(idx_);
}

void FDev_FORM::Ref_COLUMN::PutValue(FDev_FORM& form, DbStmt& stmt, DbValue& value, bool shown, char* buf,
                                     int size) {
    int room = size - 1 - Pos();
    if (Pos() < 0 || room <= 0)
        return;
    // The field writers end their field with a NUL; the line goes on after it.
    std::vector<char> field(static_cast<size_t>(room) + 1);
    int len = shown ? form.FormatShownValue(stmt, value, field.data(), room + 1, fmt_)
                    : form.FormatValue(stmt, value, field.data(), room + 1, fmt_);
    Place(buf, size, field.data(), std::min(len, room));
}

void FDev_FORM::Ref_COLUMN::Put(FDev_FORM& form, DbStmt& stmt, char* buf, int size) {
    if (col_idx_ >= stmt.ColCount())
        return;
    bool page_lines = (form.Flags() & FDEV_F_FORM_PAGE) != 0;
    PutValue(form, stmt, stmt.Column(col_idx_), !page_lines, buf, size);
}

void FDev_FORM::Ref_COLUMN::PutBreak(FDev_FORM& form, CalcRule& rule, char* buf, int size) {
    DbValue* value = rule.FindCalcCol(col_idx_);
    if (value == nullptr)
        value = rule.FindBreakCol(col_idx_);
    if (value != nullptr)
        PutValue(form, rule.Stmt(), *value, false, buf, size);
}

void FDev_FORM::FormLine::AddRef(std::unique_ptr<Ref> ref) {
    ref->SetNext(std::move(refs_));
    refs_ = std::move(ref);
}

void FDev_FORM::FormLine::Fill(char* buf, int size) const {
    RPT_ASSERT(buf != nullptr && size > 0);
    int n = std::min(static_cast<int>(text_.size()), size - 1);
    std::memcpy(buf, text_.data(), static_cast<size_t>(n));
    std::memset(buf + n, ' ', static_cast<size_t>(size - 1 - n));
    buf[size - 1] = '\0';
}

} // namespace rpt
