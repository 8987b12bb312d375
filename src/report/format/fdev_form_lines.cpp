// The form format's lines: rows fetched one at a time, each giving the lines of the data section,
// and after a row that broke CALCULATE rules the lines of one break section per broken rule, each
// section started on a page with room for it and the trailer.
#include "report/format/fdev_form.h"
#include "report/format/format_calc.h"
#include "report/odbc/stmt.h"
#include "report/util/panic.h"

namespace rpt {

int FDev_FORM::CheckPage(DbStmt& stmt, int lines) {
    bool end_page = false;
    if (PagePending() > 0) {
        SetPagePending(0);
        end_page = true;
    } else if (PageLength(stmt) > 0 && LinesLeft() < static_cast<int>(trailer_.size()) + lines) {
        end_page = true;
    }
    // The report loop starts the next page before it writes the coming line.
    if (end_page && WritePageTrailer(stmt, stream_, nullptr, 0, false) != 0)
        return -1;
    return 0;
}

int FDev_FORM::DataSectionLine(DbStmt& stmt, char* buf, int size, int* mode) {
    if (cursor_ < 0 || cursor_ >= static_cast<int>(data_.size()))
        return 0;
    if (cursor_ == 0) {
        if (CheckPage(stmt, static_cast<int>(data_.size())) != 0)
            return -1;
        ResetShownForComingPage(stmt);
    }
    FillLine(stmt, data_[static_cast<size_t>(cursor_)], nullptr, buf, size);
    ++cursor_;
    *mode = DATA_LINE;
    return 0;
}

int FDev_FORM::BreakSectionLine(DbStmt& stmt, char* buf, int size, int* mode) {
    CalcRule* rule = CurrentRule();
    RPT_ASSERT(rule != nullptr && break_idx_ < static_cast<int>(breaks_.size()));
    const FormSection& section = breaks_[static_cast<size_t>(break_idx_)];
    int lines = static_cast<int>(section.size());
    if (break_cursor_ < lines) {
        if (break_cursor_ == 0 && CheckPage(stmt, lines) != 0)
            return -1;
        FillLine(stmt, section[static_cast<size_t>(break_cursor_)], rule, buf, size);
        ++break_cursor_;
        *mode = BREAK_LINE;
        return 0;
    }
    // The section is done. A rule without PAGE keeps a page break an earlier rule asked for.
    if (rule->page > 0)
        SetPagePending(rule->page);
    CalcRule* next = rule->Reset();
    break_cursor_ = 0;
    if (++break_idx_ >= static_cast<int>(breaks_.size())) {
        // No section is left for the other broken rules: they are not written, only reset, so
        // that their next group starts from nothing.
        while (next != nullptr)
            next = next->Reset();
    }
    SetCurrentRule(next);
    return 0;
}

int FDev_FORM::NextLine(DbStmt& stmt, char* buf, int size, int* mode) {
    RPT_ASSERT(buf != nullptr && size > 0 && mode != nullptr);
    for (;;) {
        *mode = NO_LINE;
        buf[0] = '\0';
        if ((Flags() & FDEV_F_BREAKS) != 0) {
            while (CurrentRule() != nullptr) {
                int r = BreakSectionLine(stmt, buf, size, mode);
                if (r != 0 || *mode != NO_LINE)
                    return r;
            }
            ClearFlags(FDEV_F_BREAKS);
            ResetShown(stmt, RESET_GROUP);
        }
        if ((Flags() & FDEV_F_END) != 0)
            return 1;
        if (cursor_ < 0 || cursor_ >= static_cast<int>(data_.size())) {
            int r = stmt.Fetch();
            if (r < 0)
                return r;
            if (r > 0)
                SetFlags(FDEV_F_END);
            cursor_ = 0;
            CalcRule* broke = breaks_.empty() ? nullptr : stmt.FirstBreakRule();
            if (broke != nullptr) {
                // The k-th rule that broke takes the k-th break section.
                SetCurrentRule(broke);
                SetFlags(FDEV_F_BREAKS);
                break_idx_ = 0;
                break_cursor_ = 0;
                continue;
            }
        }
        if ((Flags() & FDEV_F_END) != 0)
            return 1;
        int r = DataSectionLine(stmt, buf, size, mode);
        if (r != 0 || *mode != NO_LINE)
            return r;
        // An empty data section gives no line: on to the next row.
    }
}

} // namespace rpt
