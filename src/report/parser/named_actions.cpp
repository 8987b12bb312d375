// Every statement routine written out as its name and arguments.

#include "report/parser/named_actions.h"

#include <cstdio>

#include "report/mgmt/engine_state.h"
#include "report/odbc/session.h"

namespace rpt {
namespace {

// The argument list of one call, separated by ", ".
class Args {
  public:
    // A null text becomes a bare - and an empty one becomes "", so "no value" and "empty value"
    // stay apart; a text that is itself a dash appears as "-" in quotes. Quotes inside the text
    // are copied without escaping.
    Args& Text(const char* text) {
        Sep();
        if (text == nullptr)
            out_ += '-';
        else
            out_ += '"' + std::string(text) + '"';
        return *this;
    }
    // Written in decimal without quotes, so the number 5 and the text "5" look different.
    Args& Int(int n) {
        Sep();
        out_ += std::to_string(n);
        return *this;
    }
    // A code of 0 means no letter and is written as a bare 0, since a zero byte would end up
    // inside the string. Other codes are shown as a character in single quotes, so the code of A
    // gives 'A'.
    Args& Letter(int c) {
        Sep();
        if (c == 0)
            out_ += '0';
        else
            out_ += std::string("'") + static_cast<char>(c) + "'";
        return *this;
    }
    // %g keeps six significant digits: 0.5 stays 0.5, but 1234567 becomes 1.23457e+06. The longest
    // results are far shorter than the 32 bytes of the buffer.
    Args& Real(double x) {
        Sep();
        char buf[32];
        std::snprintf(buf, sizeof buf, "%g", x);
        out_ += buf;
        return *this;
    }
    // A mark on the argument before it, not an argument of its own, so Sep is not called and no
    // space follows the comma. It has to come straight after the Text of the name: out.txt gives
    // "out.txt",expanded when set and "out.txt" otherwise.
    Args& Expanded(bool expanded) {
        if (expanded)
            out_ += ",expanded";
        return *this;
    }
    // The reference points into this object. In the calls below the temporary Args lives until the
    // whole statement ends, so the text is still valid while Call runs.
    const std::string& str() const { return out_; }

  private:
    // Each value calls this before writing itself, which puts the separator between values and not
    // after the last one.
    void Sep() {
        if (!first_)
            out_ += ", ";
        first_ = false;
    }
    std::string out_;
    // Turns false with the first value and stays so; an Args object serves one call and is not
    // reset.
    bool first_ = true;
};

} // namespace

// The one routine here that does not go through Call: a lookup is not a statement step, so it
// leaves no record and causes no failure. Null makes the scanner keep the name as written.
const char* NamedActions::field_expr_lookup(const char*) {
    return nullptr;
}

// clang-format off
int NamedActions::rep_begin(const char* t) { return Call("rep_begin", Args().Text(t).str()); }
// The function is written as its number, so CALC_FN_SUM appears as 1.
int NamedActions::calc_rule_begin(int f) { return Call("calc_rule_begin", Args().Int(f).str()); }
int NamedActions::calc_col_by_name(const char* t) { return Call("calc_col_by_name", Args().Text(t).str()); }
int NamedActions::calc_col_by_number(int n) { return Call("calc_col_by_number", Args().Int(n).str()); }
int NamedActions::calc_label(const char* t) { return Call("calc_label", Args().Text(t).str()); }
int NamedActions::break_col_by_name(const char* t) { return Call("break_col_by_name", Args().Text(t).str()); }
int NamedActions::break_col_by_number(int n) { return Call("break_col_by_number", Args().Int(n).str()); }
// The kind is a character code and the count a plain number, for example 'X', 2.
int NamedActions::break_action(int k, int n) { return Call("break_action", Args().Letter(k).Int(n).str()); }
int NamedActions::rep_into_terminal() { return Call("rep_into_terminal", ""); }
int NamedActions::rep_into_printer() { return Call("rep_into_printer", ""); }
int NamedActions::rep_into_null() { return Call("rep_into_null", ""); }
// The type comes first as a letter, then the name, with the expansion mark attached to the name.
// set_output_file and echo_into_file write their arguments the same way, so a change of format
// belongs in all three.
int NamedActions::rep_into_file(int ft, const char* t, bool e) {
    return Call("rep_into_file", Args().Letter(ft).Text(t).Expanded(e).str());
}
int NamedActions::rep_using_form(const char* t) { return Call("rep_using_form", Args().Text(t).str()); }
int NamedActions::rep_linear_list() { return Call("rep_linear_list", ""); }
int NamedActions::rep_title(const char* t) { return Call("rep_title", Args().Text(t).str()); }
int NamedActions::rep_date(const char* t) { return Call("rep_date", Args().Text(t).str()); }
int NamedActions::rep_date_today() { return Call("rep_date_today", ""); }
int NamedActions::rep_length(int n) { return Call("rep_length", Args().Int(n).str()); }
int NamedActions::rep_width(int n) { return Call("rep_width", Args().Int(n).str()); }
int NamedActions::rep_exec() { return Call("rep_exec", ""); }

int NamedActions::set_syntax(const char* t) { return Call("set_syntax", Args().Text(t).str()); }
// There is no file type here, so the name is the first argument and carries the mark.
int NamedActions::set_printer(const char* t, bool e) {
    return Call("set_printer", Args().Text(t).Expanded(e).str());
}
int NamedActions::set_output_terminal() { return Call("set_output_terminal", ""); }
int NamedActions::set_output_printer() { return Call("set_output_printer", ""); }
int NamedActions::set_output_null() { return Call("set_output_null", ""); }
int NamedActions::set_output_file(int ft, const char* t, bool e) {
    return Call("set_output_file", Args().Letter(ft).Text(t).Expanded(e).str());
}
int NamedActions::set_length(int n) { return Call("set_length", Args().Int(n).str()); }
int NamedActions::set_width(int n) { return Call("set_width", Args().Int(n).str()); }
int NamedActions::set_date(const char* t) { return Call("set_date", Args().Text(t).str()); }
int NamedActions::set_locale(const char* t) { return Call("set_locale", Args().Text(t).str()); }
int NamedActions::set_echo(int n) { return Call("set_echo", Args().Int(n).str()); }
int NamedActions::set_colsep(const char* t) { return Call("set_colsep", Args().Text(t).str()); }
int NamedActions::set_rowsep(const char* t) { return Call("set_rowsep", Args().Text(t).str()); }
int NamedActions::set_pagesep(const char* t) { return Call("set_pagesep", Args().Text(t).str()); }
int NamedActions::set_null(const char* t) { return Call("set_null", Args().Text(t).str()); }
int NamedActions::set_overflow(const char* t) { return Call("set_overflow", Args().Text(t).str()); }
int NamedActions::set_rowlimit(int n) { return Call("set_rowlimit", Args().Int(n).str()); }
int NamedActions::set_autocommit(int on) { return Call("set_autocommit", Args().Int(on).str()); }
// The interface reserves -1 for an unknown name. No name is checked here; the result is whatever
// Call returns.
int NamedActions::set_charset_stmt(const char* t) { return Call("set_charset_stmt", Args().Text(t).str()); }

int NamedActions::open_database_add(const char* d, const char* l, const char* p) {
    return Call("open_database_add", Args().Text(d).Text(l).Text(p).str());
}
int NamedActions::open_database_commit() { return Call("open_database_commit", ""); }
int NamedActions::close_database() { return Call("close_database", ""); }
// A void routine drops the result of Call, so the statement runs on; a failure has to be recorded
// by Call itself to be noticed later.
void NamedActions::connect_begin(const char* t) { Call("connect_begin", Args().Text(t).str()); }
void NamedActions::connect_add_option(const char* t) { Call("connect_add_option", Args().Text(t).str()); }
int NamedActions::connect_exec() { return Call("connect_exec", ""); }
void NamedActions::batch_args_clear() { Call("batch_args_clear", ""); }
void NamedActions::batch_add_arg(const char* t) { Call("batch_add_arg", Args().Text(t).str()); }
int NamedActions::batch_call(const char* t) { return Call("batch_call", Args().Text(t).str()); }
int NamedActions::return_stmt() { return Call("return_stmt", ""); }
int NamedActions::exit_stmt(int n) { return Call("exit_stmt", Args().Int(n).str()); }
int NamedActions::echo_begin(const char* t) { return Call("echo_begin", Args().Text(t).str()); }
int NamedActions::echo_into_terminal() { return Call("echo_into_terminal", ""); }
int NamedActions::echo_into_printer() { return Call("echo_into_printer", ""); }
int NamedActions::echo_into_file(int ft, const char* t, bool e) {
    return Call("echo_into_file", Args().Letter(ft).Text(t).Expanded(e).str());
}
int NamedActions::echo_exec() { return Call("echo_exec", ""); }
int NamedActions::sql_exec(const char* t) { return Call("sql_exec", Args().Text(t).str()); }
int NamedActions::info_begin() { return Call("info_begin", ""); }
// Parts that were not given are null and still take their place as -, so positions stay fixed:
// only a table ORDERS gives -, -, "ORDERS", -.
int NamedActions::view_tables(const char* c, const char* s, const char* t, const char* y) {
    return Call("view_tables", Args().Text(c).Text(s).Text(t).Text(y).str());
}
int NamedActions::view_columns(const char* c, const char* s, const char* t, const char* col) {
    return Call("view_columns", Args().Text(c).Text(s).Text(t).Text(col).str());
}
int NamedActions::view_table_privileges(const char* c, const char* s, const char* t) {
    return Call("view_table_privileges", Args().Text(c).Text(s).Text(t).str());
}
int NamedActions::view_statistics(const char* c, const char* s, const char* t) {
    return Call("view_statistics", Args().Text(c).Text(s).Text(t).str());
}

void NamedActions::cview_begin(const char* t) {
    // Restarts the numbering, so the first path element of each view gets index 0.
    cview_elements_ = 0;
    Call("cview_begin", Args().Text(t).str());
}
int NamedActions::cview_add_table(const char* t, const char* q, const char* c) {
    Call("cview_add_table", Args().Text(t).Text(q).Text(c).str());
    // Returns the element's index instead of the status from Call, because the caller passes it on
    // to cview_set_join. The first element gives 0, the second 1. The counter moves on whatever
    // Call returned.
    return cview_elements_++;
}
// The index is written as passed in and is not checked against the elements added so far.
void NamedActions::cview_set_join(int i, const char* item, const char* e) {
    Call("cview_set_join", Args().Int(i).Text(item).Text(e).str());
}
void NamedActions::cview_set_desc(const char* t) { Call("cview_set_desc", Args().Text(t).str()); }
int NamedActions::cview_exec() { return Call("cview_exec", ""); }

void NamedActions::field_set_qual_name(const char* q, const char* n) {
    Call("field_set_qual_name", Args().Text(q).Text(n).str());
}
void NamedActions::field_set_expr(const char* t) { Call("field_set_expr", Args().Text(t).str()); }
void NamedActions::field_set_desc(const char* t) { Call("field_set_desc", Args().Text(t).str()); }
void NamedActions::field_set_fmt_str(const char* t) { Call("field_set_fmt_str", Args().Text(t).str()); }
// The base is always written, also when the conversion is null: -, 0.
void NamedActions::field_set_date_conv(const char* c, int b) {
    Call("field_set_date_conv", Args().Text(c).Int(b).str());
}
// Type and alignment are character codes, so both use Letter, and an unset code of 0 shows as 0.
void NamedActions::oldfield_set_type(int c) { Call("oldfield_set_type", Args().Letter(c).str()); }
void NamedActions::oldfield_set_align(int c) { Call("oldfield_set_align", Args().Letter(c).str()); }
void NamedActions::oldfield_set_width(int n) { Call("oldfield_set_width", Args().Int(n).str()); }
void NamedActions::oldfield_set_decimals(int n) { Call("oldfield_set_decimals", Args().Int(n).str()); }
void NamedActions::oldfield_set_suppress(int m) { Call("oldfield_set_suppress", Args().Int(m).str()); }
void NamedActions::oldfield_set_grouping(int on) { Call("oldfield_set_grouping", Args().Int(on).str()); }
void NamedActions::oldfield_set_currency(int on) { Call("oldfield_set_currency", Args().Int(on).str()); }
void NamedActions::oldfield_set_null_text(const char* t) { Call("oldfield_set_null_text", Args().Text(t).str()); }
void NamedActions::oldfield_set_overflow_text(const char* t) {
    Call("oldfield_set_overflow_text", Args().Text(t).str());
}
void NamedActions::oldfield_add_value(const char* t) { Call("oldfield_add_value", Args().Text(t).str()); }
// The value comes before its display text in the string, integer and double forms alike; only the
// way the value is written differs.
void NamedActions::oldfield_add_string_value(const char* v, const char* t) {
    Call("oldfield_add_string_value", Args().Text(v).Text(t).str());
}
void NamedActions::oldfield_add_int_value(int n, const char* t) {
    Call("oldfield_add_int_value", Args().Int(n).Text(t).str());
}
// The value is shortened by Real, so two doubles that differ after the sixth significant digit are
// written alike.
void NamedActions::oldfield_add_double_value(double x, const char* t) {
    Call("oldfield_add_double_value", Args().Real(x).Text(t).str());
}
void NamedActions::oldfield_set_default(const char* t) { Call("oldfield_set_default", Args().Text(t).str()); }
int NamedActions::oldfield_end() { return Call("oldfield_end", ""); }
// clang-format on

int RefusingActions::Call(const char* routine, const std::string&) {
    // An earlier failure is kept and gets no further texts, so the first refused routine is the
    // one reported. Without a session there is nowhere to record the failure, and only the return
    // value tells of it.
    if (q_status == 0 && qsession != nullptr) {
        // The file and line are those of this call for every routine, so the name added below is
        // what tells refusals apart. The arguments are left out of the message.
        qsession->Err().SetFailure(1, __FILE__, __LINE__);
        qsession->Err().Add("Statement routine not available:");
        qsession->Err().Add(routine);
    }
    // Non-zero in every case, so a refused routine cannot pass for a successful one: a status of 7
    // is returned as 7, and a status still 0, as without a session, becomes 1.
    return q_status != 0 ? q_status : 1;
}

} // namespace rpt
