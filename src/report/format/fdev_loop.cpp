// The report loop: lines from the fetched rows (data lines, and at each change of a BREAK ON
// group the rule line, the break lines and their SKIP / PAGE actions), and Exec, which asks the
// format for headers and writes the lines onto the stream.

#include <unistd.h>
#include <vector>

#include "report/format/fdev.h"
#include "report/format/format_calc.h"
#include "report/format/format_core.h"
#include "report/mgmt/engine_state.h"
#include "report/odbc/stmt.h"
#include "report/odbc/value.h"
#include "report/util/debug.h"
#include "report/util/panic.h"

namespace rpt {

// Each field writes at the end of the text so far and returns its length, which moves len on:
// fields of 5 and 3 characters with a separator between them give 5 + 1 + 3 = 9. The returned
// length leaves out the closing NUL.
template <typename Field> int FormatDev::JoinColumns(DbStmt& stmt, char* buf, int size, Field field) {
    RPT_ASSERT(buf != nullptr && size > 0);
    char sep = ColSep(stmt);
    int len = 0;
    buf[0] = '\0';
    for (int i = 0; i < stmt.ColCount(); ++i) {
        // A separator needs two free bytes, its own and the NUL's. With size 10 and len 9 it is
        // dropped.
        if (i > 0 && sep != '\0' && size - len > 1) {
            buf[len++] = sep;
            buf[len] = '\0';
        }
        len += field(i, buf + len, size - len);
        RPT_ASSERT(size - len > 0); // "bufsz > 0": the line buffer holds a whole line
    }
    return len;
}

int FormatDev::FormatDataLine(DbStmt& stmt, char* buf, int size) {
    return JoinColumns(stmt, buf, size,
                       [&](int i, char* b, int s) { return FormatColumn(stmt, stmt.Column(i), b, s); });
}

int FormatDev::FormatBreakLine(CalcRule& rule, char* buf, int size) {
    DbStmt& stmt = rule.Stmt();
    int len = JoinColumns(stmt, buf, size, [&](int i, char* b, int s) {
        DbCalcCol* calc = rule.FindCalcCol(i);
        if (calc != nullptr)
            return FormatColumn(stmt, *calc, b, s);
        // A column the rule has no aggregate for is still given its field, from its own Format, so
        // that the aggregates stay under their columns.
        const Format* fmt = stmt.Column(i).Fmt();
        RPT_ASSERT(fmt != nullptr);
        return FormatBlank(stmt, *fmt, b, s);
    });
    len += FormatBreakLabel(rule, buf + len, size - len);
    RPT_ASSERT(size - len > 0);
    return len;
}

int FormatDev::RuleLine(DbStmt& stmt, char* buf, int size) {
    return JoinColumns(stmt, buf, size, [&](int i, char* b, int s) {
        const Format* fmt = stmt.Column(i).Fmt();
        RPT_ASSERT(fmt != nullptr);
        return FormatBreakRule(stmt, *fmt, b, s);
    });
}

// Must run before Reset moves cur_rule_ on. SKIP wins over PAGE: a rule with skip_lines 2 and page
// 1 leaves two skip lines and no page break from that rule.
void FormatDev::LoadBreakAction() {
    RPT_ASSERT(cur_rule_ != nullptr);
    if ((flags_ & FDEV_F_END) != 0) {
        // The last break lines of the report are followed by neither SKIP nor PAGE.
        DbStmt& stmt = cur_rule_->Stmt();
        bool later_broke = false;
        for (CalcRule* r = stmt.NextRule(*cur_rule_); r != nullptr && !later_broke; r = stmt.NextRule(*r))
            later_broke = r->BreakOccurred();
        if (!later_broke)
            return;
    }
    skip_pending_ = cur_rule_->skip_lines;
    if (skip_pending_ == 0)
        page_pending_ = cur_rule_->page;
}

// Hands out one pending action per call, skips first: a pending skip of 2 gives SKIP_LINE,
// SKIP_LINE, then NO_LINE if no page break is pending.
int FormatDev::TakePending() {
    if (skip_pending_ > 0) {
        --skip_pending_;
        return SKIP_LINE;
    }
    if (page_pending_ > 0) {
        --page_pending_;
        return PAGE_BREAK;
    }
    return NO_LINE;
}

int FormatDev::BreakLine(char* buf, int size, int* mode) {
    // The line is formatted before Reset, which clears the rule's group and returns the next
    // broken rule, or null after the last.
    FormatBreakLine(*cur_rule_, buf, size);
    cur_rule_ = cur_rule_->Reset();
    *mode = BREAK_LINE;
    return 0;
}

void FormatDev::EndBreaks(DbStmt& stmt) {
    flags_ &= ~FDEV_F_BREAKS;
    ResetShown(stmt, RESET_GROUP);
}

// Returns 0 with one line, 1 at the end, negative on error. Break output is spread over calls,
// with flags_, cur_rule_ and the pending counts holding the place, while the row that caused the
// break waits in the statement. With spacing, two broken rules with aggregates, the first with
// SKIP 1, give RULE_LINE, BREAK_LINE, SKIP_LINE, BREAK_LINE and then that row's DATA_LINE.
int FormatDev::NextLine(DbStmt& stmt, char* buf, int size, int* mode) {
    RPT_ASSERT(buf != nullptr && size > 0 && mode != nullptr);
    *mode = NO_LINE;
    buf[0] = '\0';
    bool breaks = DoBreaks(stmt);
    bool spacing = breaks && DoBreakSpacing(stmt);
    if (breaks && (flags_ & FDEV_F_BREAKS) != 0) {
        // Break lines under way: the pending spacing of the previous rule, then the next rule.
        if (spacing && (*mode = TakePending()) != NO_LINE)
            return 0;
        while (cur_rule_ != nullptr) {
            LoadBreakAction();
            if (cur_rule_->FirstCalcCol() != nullptr)
                return BreakLine(buf, size, mode);
            // A rule without aggregates has no line of its own, but its SKIP or PAGE still counts.
            cur_rule_ = cur_rule_->Reset();
            if (spacing && (*mode = TakePending()) != NO_LINE)
                return 0;
        }
        EndBreaks(stmt);
    } else {
        if ((flags_ & FDEV_F_END) != 0)
            return 1;
        int r = stmt.Fetch();
        if (r < 0)
            return r;
        // The end of the rows is only noted here, since the last group's break lines must still
        // come out before 1 is returned.
        if (r > 0)
            flags_ |= FDEV_F_END;
        if (breaks && (cur_rule_ = stmt.FirstBreakRule()) != nullptr) {
            flags_ |= FDEV_F_BREAKS;
            while (cur_rule_ != nullptr) {
                if (cur_rule_->FirstCalcCol() != nullptr) {
                    if (spacing) {
                        // The rule stays current: its break line is the next line.
                        RuleLine(stmt, buf, size);
                        *mode = RULE_LINE;
                        return 0;
                    }
                    LoadBreakAction();
                    return BreakLine(buf, size, mode);
                }
                LoadBreakAction();
                cur_rule_ = cur_rule_->Reset();
                if (spacing && (*mode = TakePending()) != NO_LINE)
                    return 0;
            }
            EndBreaks(stmt);
        }
    }
    // After the last group's breaks there is no fetched row left to format.
    if ((flags_ & FDEV_F_END) != 0)
        return 1;
    FormatDataLine(stmt, buf, size);
    *mode = DATA_LINE;
    return 0;
}

// A title of 12 over a display width of 8 raises it to 12; wider columns stay. A Format with a
// nonzero field keeps its own width.
void FormatDev::WidenColumns(DbStmt& stmt) {
    for (int i = 0; i < stmt.ColCount(); ++i) {
        DbColumn& col = stmt.Column(i);
        if (col.DispWidth() >= col.TitleLen())
            continue;
        col.SetDispWidth(col.TitleLen());
        Format* fmt = col.Fmt();
        if (fmt != nullptr && fmt->field == 0)
            fmt->width = col.TitleLen();
    }
}

int FormatDev::Exec(DbStmt& stmt, std::FILE* stream) {
    RPT_ASSERT(stmt.Valid());
    RPT_ASSERT(stream != nullptr);
    if (stmt.ColCount() == 0)
        return 0;
    Prepare(stmt);
    // Set ahead of WidenToTitles and Begin, so both can see the flag. force_tty has no effect on a
    // stream other than standard output.
    if (fileno(stream) == STDOUT_FILENO && (isatty(STDOUT_FILENO) != 0 || force_tty)) {
        flags_ |= FDEV_F_TTY;
        debug_print('Q', 3, "FormatDev::Exec() device is a tty");
    }
    if (WidenToTitles(stmt))
        WidenColumns(stmt);
    int r = Begin(stmt);
    if (r != 0)
        return r;
    // Read only after the steps above, which may still change widths. A width of 80 gives 81
    // bytes, one for the NUL; a width below 1 gives 8192.
    int width = LineWidth(stmt);
    int size = width < 1 ? 8192 : width + 1;
    bool paged = IsPaged(stmt);
    std::vector<char> line(static_cast<size_t>(size));
    std::vector<char> page(paged ? static_cast<size_t>(size) : 0);
    r = WriteHeader(stmt, stream, line.data(), size);
    if (r != 0)
        return r;
    bool first = true;
    int mode = NO_LINE;
    while ((r = NextLine(stmt, line.data(), size, &mode)) == 0) {
        if (!IsOutputLine(stmt, mode))
            continue;
        // Only paged formats have page headers (and the buffer for them).
        if (paged && (first || (PageLength(stmt) > 0 && lines_left_ <= 0))) {
            // The coming line already sits in its buffer, hence the separate one for page text.
            // Starting a page only when a line is due avoids a header with nothing below it.
            int h = WritePageHeader(stmt, stream, page.data(), size);
            if (h != 0)
                return h;
        }
        first = false;
        r = WriteLine(stmt, stream, line.data(), size, mode);
        if (r != 0)
            return r;
    }
    // The loop ends with 1 on success, so only negative results are errors; the trailers follow
    // even when no line was written.
    if (r < 0)
        return r;
    if (paged) {
        r = WritePageTrailer(stmt, stream, page.data(), size, true);
        if (r != 0)
            return r;
    }
    return WriteTrailer(stmt, stream, line.data(), size);
}

} // namespace rpt
