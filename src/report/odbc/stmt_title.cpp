// The report title lines and header date pattern a statement carries for its output format.

#include <cstring>

#include "report/odbc/stmt.h"
#include "report/util/panic.h"

namespace rpt {

// "Sales/2nd quarter" gives two lines, "/a/" gives "", "a" and "", and an empty title still gives
// one empty line. The old lines are cleared before title is read, so title must not be a pointer
// that TitleLine returned.
void DbStmt::SetTitle(const char* title) {
    RPT_ASSERT(title != nullptr);
    titles_.clear();
    for (const char* p = title;;) {
        const char* slash = std::strchr(p, '/');
        if (slash == nullptr) {
            titles_.emplace_back(p);
            break;
        }
        titles_.emplace_back(p, static_cast<std::size_t>(slash - p));
        p = slash + 1;
    }
}

const char* DbStmt::TitleLine(int idx) const {
    RPT_ASSERT(idx >= 0 && idx < TitleCount());
    return titles_[static_cast<std::size_t>(idx)].c_str();
}

const char* DbStmt::TitleLineOrEmpty(int idx) const {
    if (idx == 0 && titles_.empty())
        return "";
    return TitleLine(idx);
}

// An empty pattern still counts as set: DateFmt then returns "", not null.
void DbStmt::SetDateFmt(const char* pattern) {
    has_date_fmt_ = pattern != nullptr;
    date_fmt_ = pattern != nullptr ? pattern : "";
}

} // namespace rpt
