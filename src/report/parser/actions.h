// The routines the report language's statements call, as one interface: the grammar calls one
// virtual per routine, the scanner looks FIELD definitions up through it. The engine installs its
// object, tests install recording ones; without one, every statement routine refuses with a
// failure that names it, so nothing is reported as done that was not done.
//
// Texts are null where the statement has no value ("none"). Output names carry `expanded`: the
// name's text begins with a $ expansion, so it is opened as a file, never as a pipe.
// Routines returning int return q_status (0, or the failure they recorded); void routines only set
// values and never stop the statement (a failure they record is returned by parse_statement).
//
// Threads: single-threaded; the installed object is process-wide and not owned here.
#pragma once

namespace rpt {

// Functions of calc_rule_begin, numbered as the statement writes them (the rules have their own codes).
constexpr int CALC_FN_NONE = 0;
constexpr int CALC_FN_SUM = 1;
constexpr int CALC_FN_MIN = 2;
constexpr int CALC_FN_MAX = 3;
constexpr int CALC_FN_AVG = 4;
constexpr int CALC_FN_COUNT = 5;

class ReportActions {
  public:
    virtual ~ReportActions() = default;

    // The expression of the FIELD definition of an upper-case name, or null when the name has
    // none (then it stays as written).
    virtual const char* field_expr_lookup(const char* name) = 0;

    // REPORT clauses.
    virtual int rep_begin(const char* select_text) = 0;
    virtual int calc_rule_begin(int function) = 0;
    virtual int calc_col_by_name(const char* name) = 0;
    virtual int calc_col_by_number(int n) = 0;
    virtual int calc_label(const char* text) = 0;
    virtual int break_col_by_name(const char* name) = 0;
    virtual int break_col_by_number(int n) = 0;
    virtual int break_action(int kind, int n) = 0;
    virtual int rep_into_terminal() = 0;
    virtual int rep_into_printer() = 0;
    virtual int rep_into_null() = 0;
    virtual int rep_into_file(int file_type, const char* name, bool expanded) = 0;
    virtual int rep_using_form(const char* name) = 0;
    virtual int rep_linear_list() = 0;
    virtual int rep_title(const char* text) = 0;
    virtual int rep_date(const char* pattern) = 0;
    virtual int rep_date_today() = 0;
    virtual int rep_length(int n) = 0;
    virtual int rep_width(int n) = 0;
    virtual int rep_exec() = 0;

    // SET statements.
    virtual int set_syntax(const char* text) = 0;
    virtual int set_printer(const char* name, bool expanded) = 0;
    virtual int set_output_terminal() = 0;
    virtual int set_output_printer() = 0;
    virtual int set_output_null() = 0;
    virtual int set_output_file(int file_type, const char* name, bool expanded) = 0;
    virtual int set_length(int n) = 0;
    virtual int set_width(int n) = 0;
    virtual int set_date(const char* pattern) = 0;
    virtual int set_locale(const char* text) = 0;
    virtual int set_echo(int n) = 0;
    virtual int set_colsep(const char* text) = 0;
    virtual int set_rowsep(const char* text) = 0;
    virtual int set_pagesep(const char* text) = 0;
    virtual int set_null(const char* text) = 0;
    virtual int set_overflow(const char* text) = 0;
    virtual int set_rowlimit(int n) = 0;
    virtual int set_autocommit(int on) = 0;
    // 0, or -1 for an unknown name (the statement then fails as a syntax error).
    virtual int set_charset_stmt(const char* name) = 0;

    // Sessions, scripts, ECHO, VIEW and SQL statements.
    virtual int open_database_add(const char* database, const char* login, const char* password) = 0;
    virtual int open_database_commit() = 0;
    virtual int close_database() = 0;
    virtual void connect_begin(const char* dsn_name) = 0;
    virtual void connect_add_option(const char* text) = 0;
    virtual int connect_exec() = 0;
    virtual void batch_args_clear() = 0;
    virtual void batch_add_arg(const char* text) = 0;
    virtual int batch_call(const char* name) = 0;
    virtual int return_stmt() = 0;
    virtual int exit_stmt(int n) = 0;
    virtual int echo_begin(const char* text) = 0;
    virtual int echo_into_terminal() = 0;
    virtual int echo_into_printer() = 0;
    virtual int echo_into_file(int file_type, const char* name, bool expanded) = 0;
    virtual int echo_exec() = 0;
    virtual int sql_exec(const char* text) = 0;
    virtual int info_begin() = 0;
    virtual int view_tables(const char* catalog, const char* schema, const char* table, const char* type) = 0;
    virtual int view_columns(const char* catalog, const char* schema, const char* table,
                             const char* column) = 0;
    virtual int view_table_privileges(const char* catalog, const char* schema, const char* table) = 0;
    virtual int view_statistics(const char* catalog, const char* schema, const char* table) = 0;

    // Old CREATE VIEW ... PATH.
    virtual void cview_begin(const char* name) = 0;
    // The index of the new path element (0 for the first).
    virtual int cview_add_table(const char* table, const char* qualifier, const char* correlation) = 0;
    virtual void cview_set_join(int index, const char* item, const char* expression) = 0;
    virtual void cview_set_desc(const char* text) = 0;
    virtual int cview_exec() = 0;

    // Old FIELD and the setters of the FIELD definition being built.
    virtual void field_set_qual_name(const char* qualifier, const char* name) = 0;
    virtual void field_set_expr(const char* text) = 0;
    virtual void field_set_desc(const char* text) = 0;
    virtual void field_set_fmt_str(const char* pattern) = 0;
    virtual void field_set_date_conv(const char* conversion, int base) = 0;
    virtual void oldfield_set_type(int letter) = 0;
    virtual void oldfield_set_align(int letter) = 0;
    virtual void oldfield_set_width(int n) = 0;
    virtual void oldfield_set_decimals(int n) = 0;
    virtual void oldfield_set_suppress(int mode) = 0;
    virtual void oldfield_set_grouping(int on) = 0;
    virtual void oldfield_set_currency(int on) = 0;
    virtual void oldfield_set_null_text(const char* text) = 0;
    virtual void oldfield_set_overflow_text(const char* text) = 0;
    virtual void oldfield_add_value(const char* text) = 0;
    virtual void oldfield_add_string_value(const char* value, const char* text) = 0;
    virtual void oldfield_add_int_value(int n, const char* text) = 0;
    virtual void oldfield_add_double_value(double x, const char* text) = 0;
    virtual void oldfield_set_default(const char* text) = 0;
    virtual int oldfield_end() = 0;
};

// Installs the object the scanner and parser call (null: none) and returns the previous one.
ReportActions* report_set_actions(ReportActions* actions);

// The installed object, or the refusing one when none is installed (never null).
ReportActions* report_actions();

} // namespace rpt
