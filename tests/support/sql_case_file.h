// Reader of the SQL case files under tests/sql (the format is described in tests/sql/README.md):
// directive lines, statements with their expected outcome, queries with their expected rows, and
// the parameter values of each execution. Shared by the parser's case test and the SQL runner.
//
// Threads: plain functions over local data; any thread.
#pragma once

#include <string>
#include <vector>

namespace vrex_test {

enum class SqlRecordKind {
    Directive,      // database, server, generate, set: words holds the line's words
                    // ("skipif" lines are not records: they mark the record that follows)
    StatementOk,    // statement ok
    StatementError, // statement error STATUS TEXT
    StatementCount, // statement count N
    Query,          // query TYPES [nosort|rowsort] [titles] [count N]
    Describe,       // describe: the result columns after prepare, without executing
};

// One execution of a record's statement: its parameter values (when a "params" line gave them)
// and, for a query, the expected rows after "----".
struct SqlRun {
    int line = 0;            // line of the "params" line or of "----"
    bool has_params = false; // a "params" line opened this run
    std::string param_types; // one letter per value
    std::vector<std::string> params;
    std::vector<std::string> rows; // query: expected lines (titles first when asked for)
};

struct SqlRecord {
    std::string file; // file name, for messages
    int line = 0;     // line of the header
    SqlRecordKind kind = SqlRecordKind::Directive;
    std::string header;                  // the header line as written
    std::vector<std::string> words;      // the header's words
    std::string text;                    // the statement
    int status = 0;                      // StatementError: expected status code
    std::string sqlstate;                // StatementError: the SQLSTATE the server gives it ("" unstated)
    std::string info;                    // StatementError: expected info text
    std::vector<std::string> skip_roads; // roads a "skipif" line before the record names
    std::string skip_reason;             // and why the record cannot run there
    bool has_count = false;              // statement count N, or a query's count N
    long count = 0;                      // expected vrex_num_rows after execution
    std::string types;                   // Query: one letter per column
    bool rowsort = false;
    bool titles = false;
    std::vector<SqlRun> runs; // at least one for statements and queries
    std::string error;        // non-empty: the record is malformed, and why
};

// The records of one file in order. A file that cannot be read gives one malformed record.
std::vector<SqlRecord> read_sql_file(const std::string& path);

// The words of a line split at blanks.
std::vector<std::string> split_words(const std::string& line);
// A value line split at '|' into its written values.
std::vector<std::string> split_values(const std::string& line);

// The Q_* status code of a name ("Q_INVSTMT"), -1 when unknown; and the name of a code.
int sql_status_code(const std::string& name);
std::string sql_status_name(int code);

} // namespace vrex_test
