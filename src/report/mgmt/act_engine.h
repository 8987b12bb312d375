// The engine's statement routines: what REPORT, VIEW, SET, OPEN/CLOSE DATABASE, CONNECT TO,
// CALL/RUN/RETURN/EXIT, ECHO, old CREATE VIEW and SQL statements do to the engine state, the
// session and the output devices, and the old FIELD statement's definitions. engine_init installs
// the one object; a routine not overridden here refuses as the default does, so nothing is
// reported as done that was not done.
//
// Threads: single-threaded, like the parser that calls it; the object is process-wide.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "report/parser/named_actions.h"

namespace rpt {

class CalcRule;
class DbStmt;
class OutDev;

// One element of an old CREATE VIEW path; absent parts are empty with their has_ flag clear.
struct CviewElement {
    std::string table;
    std::string qualifier;
    std::string correlation;
    std::string item;
    std::string expression;
    bool has_qualifier = false;
    bool has_correlation = false;
    bool has_join = false;
};

struct Cview {
    std::string name;
    std::string description;
    std::vector<CviewElement> path;
};

// The text of an old CREATE VIEW is built in this many bytes (its terminating NUL included).
constexpr std::size_t kCviewTextSize = 1024;

// The SQL CREATE VIEW of an old path definition; false (text unusable) when it does not fit
// kCviewTextSize - 1 characters.
bool cview_build_sql(const Cview& view, std::string& sql);

// The character of a SET COLSEP/ROWSEP/PAGESEP text: the first character, or a backslash escape
// (\f, \n, \r, \digits read as C numbers, \x for any other x); an empty text gives 0.
int sep_char(const char* text);

// Records failure status with one or two message lines in the session; returns status.
int record_failure(int status, const char* file, int line, const char* first, const char* second = nullptr);

class EngineActions : public RefusingActions {
  public:
    // Drops everything kept between the routines of a statement (engine start and end).
    void Reset();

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
    // After a VIEW statement's catalog call: writes its result unless it goes to the host.
    int info_output();

    void cview_begin(const char* name) override;
    int cview_add_table(const char* table, const char* qualifier, const char* correlation) override;
    void cview_set_join(int index, const char* item, const char* expression) override;
    void cview_set_desc(const char* text) override;
    int cview_exec() override;

    // The old FIELD statement builds a definition (see field.h); the scanner finds the
    // expressions of those in force.
    const char* field_expr_lookup(const char* name) override;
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

    // Opens the device of a REPORT's or VIEW's INTO the printer or a file, which waits until the
    // statement runs (the form of a USING after it applies last, as when INTO opened at once);
    // 0 when none is waiting.
    int open_into();

  private:
    // Replaces qdev_into with a device opened on the terminal, the printer or a file; copy: the
    // format type and form name of the replaced device stay (REPORT's INTO, not ECHO's), and the
    // file may not be that form.
    int into_device(int kind, int file_type, const char* name, bool expanded, bool copy);
    // REPORT's and VIEW's INTO the printer or a file: remembered, and opened by open_into once
    // every clause is read, so that a USING after INTO names its form before the file is opened.
    int into_later(int kind, int file_type, const char* name, bool expanded);

    // Replaces qdev_out likewise (never copying).
    int out_device(int kind, int file_type, const char* name, bool expanded);
    // A new current statement on the session; false when it got no handle (failure recorded).
    bool new_statement();
    // Writes the current statement's result through qdev_into unless it goes to the host, then
    // drops both; a result without columns and the host's result are kept.
    int write_result();
    // The current statement, or null after a failure recorded (status 1 when none was).
    DbStmt* stmt();
    // Remembers value when it is the first CONNECT TO argument that kind refuses.
    void note_conn_arg(int kind, const char* value);

    // The INTO clause waiting for open_into.
    struct LaterInto {
        bool waiting = false;
        int kind = 0;
        int file_type = 0;
        std::string name;
        bool expanded = false;
        bool form_after = false; // a USING came after the INTO
    };

    std::string select_text_;
    LaterInto later_into_;
    CalcRule* rule_ = nullptr;
    bool printer_expanded_ = false;
    bool open_pending_ = false;
    std::string dsn_;
    // The first CONNECT TO name or option that may not go into a connection string, checked
    // (and reported) when the statement runs, so nothing of such a statement is sent.
    int conn_bad_kind_ = -1;
    std::string conn_bad_value_;
    std::vector<std::string> batch_args_;
    std::string echo_text_;
    std::unique_ptr<Cview> cview_;
};

// The process's statement routines (installed by engine_init, removed by engine_exit).
EngineActions& engine_actions();

} // namespace rpt
