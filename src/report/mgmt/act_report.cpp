// REPORT statement clauses: the statement and its SELECT text, CALCULATE rules with BREAK ON
// columns and actions, INTO and USING, title, date and page size, and the execution.

#include "report/format/format_calc.h"
#include "report/format/outdev.h"
#include "report/mgmt/act_engine.h"
#include "report/mgmt/engine_state.h"
#include "report/mgmt/scansrc.h"
#include "report/odbc/session.h"
#include "report/odbc/stmt.h"

namespace rpt {
namespace {

// Builds a REPORT clause by clause and runs it at the end. rep_begin creates the statement, keeps
// the SELECT text and clones the current output device; the clauses that follow change that
// statement, its newest rule or the device. calc_rule_begin must precede the column, label and
// break clauses, which work through rule_. rep_exec comes last: it opens a waiting INTO, executes
// the text and writes the result.
struct RuleFunction {
    int statement; // as calc_rule_begin is called
    int rule;      // as the rule computes
};

constexpr RuleFunction kRuleFunctions[] = {
    {CALC_FN_NONE, CALC_NONE}, {CALC_FN_SUM, CALC_SUM}, {CALC_FN_MIN, CALC_MIN},
    {CALC_FN_MAX, CALC_MAX},   {CALC_FN_AVG, CALC_AVG}, {CALC_FN_COUNT, CALC_COUNT},
};

constexpr char kDefaultReportDate[] = "%m/%d/%Y";

} // namespace

int EngineActions::rep_begin(const char* select_text) {
    if (!new_statement())
        return q_status;
    select_text_ = select_text != nullptr ? select_text : "";
    // A clone, so that INTO and USING change the output of this REPORT and leave the device chosen
    // by SET OUTPUT as it was.
    qdev_into = qdev_out->Clone();
    return 0;
}

int EngineActions::calc_rule_begin(int function) {
    DbStmt* s = stmt();
    if (s == nullptr)
        return q_status;
    // The statement holds the rule; rule_ merely points at it, so that the clauses up to the next
    // CALCULATE reach it.
    rule_ = &s->AddRule();
    for (const RuleFunction& entry : kRuleFunctions) {
        // For CALC_FN_NONE, or a function not in the table, SetFunction is not called and the rule
        // keeps the function it was created with.
        if (entry.statement == function && entry.rule != CALC_NONE)
            rule_->SetFunction(entry.rule);
    }
    return 0;
}

int EngineActions::calc_col_by_name(const char* name) {
    if (rule_ != nullptr)
        rule_->AddCalcCol().SetIdent(name);
    return q_status;
}

int EngineActions::calc_col_by_number(int n) {
    // Columns count from 1 in the statement and from 0 in the rule: 3 is stored as 2. Zero and
    // negative numbers add no column.
    if (rule_ != nullptr && n > 0)
        rule_->AddCalcCol().SetColIdx(n - 1);
    return q_status;
}

int EngineActions::calc_label(const char* text) {
    if (rule_ != nullptr)
        rule_->SetLabel(text);
    return q_status;
}

int EngineActions::break_col_by_name(const char* name) {
    if (rule_ != nullptr)
        rule_->AddBreakCol().SetIdent(name);
    return q_status;
}

int EngineActions::break_col_by_number(int n) {
    if (rule_ != nullptr && n > 0)
        rule_->AddBreakCol().SetColIdx(n - 1);
    return q_status;
}

int EngineActions::break_action(int kind, int n) {
    if (rule_ == nullptr)
        return q_status;
    // For 'p' the number n is not used; for 'l' it is the count of lines to skip. Other kinds
    // change nothing.
    if (kind == 'p')
        rule_->page = 1;
    else if (kind == 'l')
        rule_->skip_lines = n;
    return q_status;
}

int EngineActions::rep_into_terminal() {
    // Opened at once, unlike the printer and files, which wait for rep_exec. The last argument
    // keeps a form already named by USING.
    return into_device(DEV_TERMINAL, 0, nullptr, false, true);
}

int EngineActions::rep_into_printer() {
    return into_later(DEV_PIPE, 0, nullptr, false);
}

int EngineActions::rep_into_null() {
    qdev_into = std::make_unique<OutDev>();
    return qdev_into->OpenAPI();
}

int EngineActions::rep_into_file(int file_type, const char* name, bool expanded) {
    return into_later(DEV_FILE, file_type, name, expanded);
}

int EngineActions::rep_using_form(const char* name) {
    std::string path;
    // The form is looked up while the clause is read, so a missing one is refused before the query
    // runs and leaves the device unchanged.
    if (!find_script(path, name))
        return record_failure(12, __FILE__, __LINE__, "Form file does not exist or is not accessible:", name);
    if (qdev_into != nullptr) {
        qdev_into->SetFormName(path.c_str());
        qdev_into->SetFormatType(FMT_FORM);
    }
    // True only when an INTO is already waiting, which tells open_into that this form came after
    // it; with USING first, the flag stays false.
    later_into_.form_after = later_into_.waiting;
    return 0;
}

int EngineActions::rep_linear_list() {
    if (DbStmt* s = stmt())
        s->SetLinearList();
    return q_status;
}

int EngineActions::rep_title(const char* text) {
    if (DbStmt* s = stmt())
        s->SetTitle(text);
    return q_status;
}

int EngineActions::rep_date(const char* pattern) {
    if (DbStmt* s = stmt())
        s->SetDateFmt(pattern);
    return q_status;
}

int EngineActions::rep_date_today() {
    const char* pattern = qsession->DateFmt();
    // The session's own pattern wins; without one, 4 July 2024 would be printed as 07/04/2024.
    return rep_date(pattern != nullptr ? pattern : kDefaultReportDate);
}

int EngineActions::rep_length(int n) {
    if (n < 0)
        return record_failure(54, __FILE__, __LINE__, "Invalid page length");
    if (DbStmt* s = stmt())
        s->SetPageLength(n);
    return q_status;
}

int EngineActions::rep_width(int n) {
    if (n < 0 || n > kMaxPageWidth)
        return record_failure(54, __FILE__, __LINE__, "Invalid page width");
    if (DbStmt* s = stmt())
        s->SetReportWidth(n);
    return q_status;
}

int EngineActions::rep_exec() {
    DbStmt* s = stmt();
    if (s == nullptr)
        return q_status;
    // The output is opened (or refused) before the query runs.
    if (open_into() != 0)
        return q_status;
    // Exec can fail with q_status still 0; -1 then keeps the failure from being read as success.
    if (s->Exec(select_text_.c_str()) != 0)
        return q_status != 0 ? q_status : -1;
    return write_result();
}

} // namespace rpt
