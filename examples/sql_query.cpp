// sql_query: runs SQL statements through the engine against a database served by zvdbsrv and
// prints what each one returns.
//
//   sql_query [--write] SERVER/DATABASE [STATEMENT ...]
//       e.g. sql_query 127.0.0.1:8470/ORDERS "SELECT cust_no, city FROM customers"
//
// The statements run in order, each given as one argument; without any, they are read from
// standard input as from a repository file: each ends with ';' at the end of a line, and lines
// starting with '#' are comments. A query prints its column titles, its rows (NULL as NULL) and
// the row count; any other statement prints "ok" and the rows it changed when the engine knows
// them. The database opens read-only unless --write is given.
//
// Exit code 0 when every statement ran; 1 after a usage error, a database that does not open or
// the first failing statement, which prints its status name, code and info text and stops the run.
#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>
#include <vector>

#include "engine/util/nls_ctype.h"
#include "engine/util/qstatus.h"
#include "engine/vrex.h"
#include "result_text.h"

namespace {

// "Q_INVREL (32): Table NOPE does not exist" for the engine's last failure.
void print_failure(const char* what) {
    std::fflush(stdout); // the failure follows the statement it belongs to
    const char* name = qstatus_name(q_status);
    std::fprintf(stderr, "%s: %s (%d)%s%s\n", what, name != nullptr ? name : "status", q_status,
                 q_info[0] != '\0' ? ": " : "", q_info);
}

bool is_numeric(int type) {
    return type != VREX_VARCHAR && type != VREX_LONGVARCHAR && type != VREX_CHAR && type != VREX_DATE &&
           type != VREX_TIME && type != VREX_TIMESTAMP;
}

// Fetches every row of the executed query hdl into a table and prints it; false when a fetch or a
// value fails.
bool print_rows(int hdl, int columns) {
    example::ResultTable table;
    std::vector<int> scales(static_cast<std::size_t>(columns));
    for (int c = 0; c < columns; ++c) {
        ResultColumnDesc desc;
        if (vrex_result_column(hdl, c, &desc) != 0)
            return false;
        table.add_column(desc.name != nullptr ? desc.name : "", is_numeric(desc.type));
        scales[static_cast<std::size_t>(c)] = desc.scale;
    }
    while (vrex_fetch(hdl) == 0) {
        std::vector<std::string> row;
        for (int c = 0; c < columns; ++c) {
            ResultValue value;
            if (vrex_get_result(hdl, c, &value) != 0)
                return false;
            row.push_back(example::value_text(value, scales[static_cast<std::size_t>(c)]));
        }
        table.add_row(std::move(row));
    }
    if (q_status != Q_NOTFOUND)
        return false;
    table.print(stdout);
    return true;
}

// Runs one statement and prints its outcome; false when it fails.
bool run(const std::string& text) {
    std::printf("> %s\n", text.c_str());
    int hdl = -1;
    if (vrex_exec_direct(text.c_str(), nullptr, &hdl) != 0) {
        print_failure("failed");
        return false;
    }
    bool ok = true;
    if (int columns = vrex_num_result_columns(hdl); columns > 0) {
        ok = print_rows(hdl, columns);
    } else {
        int changed = vrex_num_rows(hdl);
        if (changed >= 0)
            std::printf("ok, %d row%s\n", changed, changed == 1 ? "" : "s");
        else
            std::printf("ok\n");
    }
    if (!ok)
        print_failure("failed");
    vrex_drop_stmt(hdl);
    std::fflush(stdout);
    return ok;
}

// The statements of standard input: each ends with ';' at the end of a line; a statement's lines
// are joined by blanks and '#' lines skipped. Text after the last ';' is a statement too.
std::vector<std::string> read_statements(std::istream& in) {
    std::vector<std::string> statements;
    std::string statement, line;
    while (std::getline(in, line)) {
        std::size_t first = line.find_first_not_of(" \t");
        if (first == std::string::npos || line[first] == '#')
            continue;
        std::size_t last = line.find_last_not_of(" \t\r");
        if (!statement.empty())
            statement += ' ';
        statement += line.substr(first, last - first + 1);
        if (statement.back() == ';') {
            statements.push_back(statement);
            statement.clear();
        }
    }
    if (!statement.empty())
        statements.push_back(statement);
    return statements;
}

} // namespace

int main(int argc, char** argv) {
    int arg = 1;
    int rw_mode = 0;
    if (arg < argc && std::strcmp(argv[arg], "--write") == 0) {
        rw_mode = 1;
        ++arg;
    }
    if (arg >= argc) {
        std::fprintf(stderr, "usage: sql_query [--write] SERVER/DATABASE [STATEMENT ...]\n");
        return 1;
    }
    const char* database = argv[arg++];
    std::vector<std::string> statements(argv + arg, argv + argc);
    if (statements.empty())
        statements = read_statements(std::cin);

    vrex_init();
    nls_set_charset("ISO8859-1"); // the character classes the scanner reads names and text with
    if (vrex_open_db("IMAGE6", database, rw_mode, 0, nullptr, nullptr, nullptr) != 0) {
        print_failure("cannot open database");
        vrex_exit();
        return 1;
    }
    bool ok = true;
    for (const std::string& text : statements)
        if (!(ok = run(text)))
            break;
    vrex_close_db();
    vrex_exit();
    return ok ? 0 : 1;
}
