// The parse entry points: one statement text into one statement object (prepared, or run at once,
// for the engine interface), and a repository file of ';'-ended statements run one after the
// other.
//
// Threads: one parse at a time per process (the scanner and the parser state are process-wide).
#pragma once

#include <memory>

class SQLStmt;
struct ParamList;

// Scans text and runs the parser once: q_status afterwards (0 when a statement, a lone ';' or
// nothing was read; the statement, if any, is pending in the installed actions).
int qparse(const char* text);

// Parses one statement text. A further complete statement after a ';' replaces the first; a lone
// ';' or the end may follow. Null on failure, with q_status and q_info set.
std::unique_ptr<SQLStmt> parse_statement(const char* text);

// Parses text into a statement that the statement map keeps (*num_params its '?' count): its
// handle with q_status the statement's kind, or -1.
int prepare_statement(const char* text, int* num_params);
// Parses text and runs it at once with params (null: none): the handle of the statement, kept by
// the statement map, with q_status its kind; or -1 with the statement deleted.
int exec_direct_statement(const char* text, ParamList* params);

// Runs the statements of a repository file: lines are joined (blanks and tabs at their start
// skipped, blank lines and '#' lines dropped) until one ends with ';', and that statement is
// parsed, run without parameters, closed and deleted. A last statement without ';' is not run.
// 0, or -1 with Q_FILERR at the first failure (q_info keeps the parse or run detail).
int parse_statement_file(const char* file_name);
