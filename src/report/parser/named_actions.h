// Statement routines that each hand their call, as the routine's name and its arguments written
// out, to one function: the base of the engine's refusing default, of recording test doubles and
// of idle benchmark actions. Texts are written in double quotes, absent texts as -, letters in
// single quotes, an expanded output name with ",expanded" after it.
//
// Threads: single-threaded, like the parser that calls it.
#pragma once

#include <string>

#include "report/parser/actions.h"

namespace rpt {

class NamedActions : public ReportActions {
  public:
    // One routine was called; its status (the void routines drop it).
    virtual int Call(const char* routine, const std::string& args) = 0;

    // Knows no FIELD definitions: every name stays as written.
    const char* field_expr_lookup(const char* name) override;

    int rep_begin(const char* select_text) override;
    int calc_rule_begin(int function) override;
    int calc_col_by_name(const char* name) override;
    int calc_col_by_number(int n) override;
    int calc_label(const char* text) override;
    int break_col_by_name(const char* name) override;
    int break_col_by_number(int n) override;
    int break_action(int kind, int n) override;
    int rep_into_terminal() override;
    int rep_into_printer() override;
    int rep_into_null() override;
    int rep_into_file(int file_type, const char* name, bool expanded) override;
    int rep_using_form(const char* name) override;
    int rep_linear_list() override;
    int rep_title(const char* text) override;
    int rep_date(const char* pattern) override;
    int rep_date_today() override;
    int rep_length(int n) override;
    int rep_width(int n) override;
    int rep_exec() override;

    int set_syntax(const char* text) override;
    int set_printer(const char* name, bool expanded) override;
    int set_output_terminal() override;
    int set_output_printer() override;
    int set_output_null() override;
    int set_output_file(int file_type, const char* name, bool expanded) override;
    int set_length(int n) override;
    int set_width(int n) override;
    int set_date(const char* pattern) override;
    int set_locale(const char* text) override;
    int set_echo(int n) override;
    int set_colsep(const char* text) override;
    int set_rowsep(const char* text) override;
    int set_pagesep(const char* text) override;
    int set_null(const char* text) override;
    int set_overflow(const char* text) override;
    int set_rowlimit(int n) override;
    int set_autocommit(int on) override;
    int set_charset_stmt(const char* name) override;

    int open_database_add(const char* database, const char* login, const char* password) override;
    int open_database_commit() override;
    int close_database() override;
    void connect_begin(const char* dsn_name) override;
    void connect_add_option(const char* text) override;
    int connect_exec() override;
    void batch_args_clear() override;
    void batch_add_arg(const char* text) override;
    int batch_call(const char* name) override;
    int return_stmt() override;
    int exit_stmt(int n) override;
    int echo_begin(const char* text) override;
    int echo_into_terminal() override;
    int echo_into_printer() override;
    int echo_into_file(int file_type, const char* name, bool expanded) override;
    int echo_exec() override;
    int sql_exec(const char* text) override;
    int info_begin() override;
    int view_tables(const char* catalog, const char* schema, const char* table, const char* type) override;
    int view_columns(const char* catalog, const char* schema, const char* table, const char* column) override;
    int view_table_privileges(const char* catalog, const char* schema, const char* table) override;
    int view_statistics(const char* catalog, const char* schema, const char* table) override;

    void cview_begin(const char* name) override;
    int cview_add_table(const char* table, const char* qualifier, const char* correlation) override;
    void cview_set_join(int index, const char* item, const char* expression) override;
    void cview_set_desc(const char* text) override;
    int cview_exec() override;

    void field_set_qual_name(const char* qualifier, const char* name) override;
    void field_set_expr(const char* text) override;
    void field_set_desc(const char* text) override;
    void field_set_fmt_str(const char* pattern) override;
    void field_set_date_conv(const char* conversion, int base) override;
    void oldfield_set_type(int letter) override;
    void oldfield_set_align(int letter) override;
    void oldfield_set_width(int n) override;
    void oldfield_set_decimals(int n) override;
    void oldfield_set_suppress(int mode) override;
    void oldfield_set_grouping(int on) override;
    void oldfield_set_currency(int on) override;
    void oldfield_set_null_text(const char* text) override;
    void oldfield_set_overflow_text(const char* text) override;
    void oldfield_add_value(const char* text) override;
    void oldfield_add_string_value(const char* value, const char* text) override;
    void oldfield_add_int_value(int n, const char* text) override;
    void oldfield_add_double_value(double x, const char* text) override;
    void oldfield_set_default(const char* text) override;
    int oldfield_end() override;

  private:
    int cview_elements_ = 0;
};

// The default when no routines are installed: every routine records failure 1 with
// "Statement routine not available:" and its name (the first failure of a statement stays).
class RefusingActions : public NamedActions {
  public:
    int Call(const char* routine, const std::string& args) override;
};

} // namespace rpt
