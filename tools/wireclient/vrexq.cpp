// vrexq: runs SQL statements through the ODBC server's wire protocol and prints the rows.
//
//   vrexq -s HOST:PORT -d DSN -u USER [-p PASSWORD] [-f] [-e SQL]...
//
// Without -e the statements come from standard input, each ended by a ";" at the end of a line
// (lines starting with "#" or "--" are comments; a last statement needs no ";"). The password may also come
// from VREXQ_PASSWORD, so that it does not stand on a command line. -f fetches row by row instead of in bulk.
// Rows are printed with their columns separated by tabs, under a line of column names. Exit code 0, or 1
// after the first failed statement (its diagnostic on standard error), 2 for a usage error; --help prints
// the usage with a line per option on standard output and ends with 0.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

#include "wireclient/wire_session.h"

namespace {

struct Options {
    std::string server, dsn, user, password;
    bool plain_fetch = false;
    std::vector<std::string> statements;
};

const char* const kUsage = "usage: vrexq -s HOST:PORT -d DSN -u USER [-p PASSWORD] [-f] [-e SQL]...\n";

// What --help adds to the usage: one line per option.
const char* const kOptions =
    "  -s HOST:PORT  the server (vrexodbcd): host name or address, and its port or service name\n"
    "                (without one, vrexodbc); an IPv6 address in brackets, [::1]:8471\n"
    "  -d DSN        the server's data source\n"
    "  -u USER       the user name\n"
    "  -p PASSWORD   the password (VREXQ_PASSWORD in the environment keeps it off the command line)\n"
    "  -f            fetch the rows one by one instead of in batches\n"
    "  -e SQL        a statement to run; repeatable, run in order; without -e the statements come\n"
    "                from standard input, each ended by ';' at the end of a line\n"
    "  --help        this text\n"
    "Rows go to standard output, tab-separated under a line of column names. Exit code 0, 1 after\n"
    "the first failed statement (its diagnostic on standard error), 2 for a usage error.\n";

int usage() {
    std::fputs(kUsage, stderr);
    return 2;
}

void print_row(const std::vector<std::string>& row) {
    std::string line;
    for (size_t i = 0; i < row.size(); ++i)
        line += (i > 0 ? "\t" : "") + row[i];
    std::printf("%s\n", line.c_str());
}

// Prints the newest diagnostic of the statement (or the session) and fails.
int report(wire::Session& session, uint32_t statement, const std::string& what) {
    wire::Diagnostic d;
    if (session.socket() >= 0 && session.error(statement, &d) == wire::RC_SUCCESS)
        std::fprintf(stderr, "vrexq: %s: [%s] (%d) %s\n", what.c_str(), d.state.c_str(), d.native,
                     d.text.c_str());
    else
        std::fprintf(stderr, "vrexq: %s: %s\n", what.c_str(),
                     session.error().empty() ? "failed" : session.error().c_str());
    return 1;
}

int run_statement(wire::Session& session, uint32_t statement, const std::string& sql, bool plain_fetch) {
    std::vector<wire::Column> columns;
    if (session.exec_direct(statement, sql, &columns) != wire::RC_SUCCESS)
        return report(session, statement, sql);
    if (columns.empty())
        return 0;
    std::vector<std::string> names;
    for (const wire::Column& c : columns)
        names.push_back(c.name);
    print_row(names);
    long count = 0;
    for (bool more = true; more;) {
        std::vector<std::vector<std::string>> rows;
        int rc;
        if (plain_fetch) {
            rows.resize(1);
            rc = session.fetch(statement, columns, &rows[0]);
            more = rc == wire::RC_SUCCESS;
            if (!more)
                rows.clear();
        } else {
            rc = session.bulk_fetch(statement, columns, &rows, &more);
        }
        if (rc != wire::RC_SUCCESS && rc != wire::RC_NO_DATA)
            return report(session, statement, "fetch");
        more = more && rc == wire::RC_SUCCESS;
        for (const auto& row : rows)
            print_row(row);
        count += static_cast<long>(rows.size());
    }
    std::printf("(%ld rows)\n", count);
    session.free_stmt(statement, 0);
    return 0;
}

void read_statements(std::istream& in, std::vector<std::string>* statements) {
    std::string statement;
    auto finish = [&] {
        if (statement.find_first_not_of(" \t") != std::string::npos)
            statements->push_back(statement);
        statement.clear();
    };
    for (std::string line; std::getline(in, line);) {
        size_t first = line.find_first_not_of(" \t");
        if (first == std::string::npos || line[first] == '#' || line.compare(first, 2, "--") == 0)
            continue;
        size_t last = line.find_last_not_of(" \t\r");
        bool ends = line[last] == ';';
        statement += (statement.empty() ? "" : " ") + line.substr(0, ends ? last : last + 1);
        if (ends)
            finish();
    }
    finish();
}

bool parse(int argc, char** argv, Options* o) {
    for (int c; (c = getopt(argc, argv, "s:d:u:p:fe:")) != -1;) {
        switch (c) {
        case 's':
            o->server = optarg;
            break;
        case 'd':
            o->dsn = optarg;
            break;
        case 'u':
            o->user = optarg;
            break;
        case 'p':
            o->password = optarg;
            break;
        case 'f':
            o->plain_fetch = true;
            break;
        case 'e':
            o->statements.push_back(optarg);
            break;
        default:
            return false;
        }
    }
    if (o->password.empty())
        if (const char* pw = std::getenv("VREXQ_PASSWORD"))
            o->password = pw;
    return optind == argc && !o->server.empty() && !o->dsn.empty();
}

} // namespace

int main(int argc, char** argv) {
    // "--help" asks for the usage: standard output and success, before any option is looked at.
    if (argc > 1 && std::string(argv[1]) == "--help") {
        std::fputs(kUsage, stdout);
        std::fputs(kOptions, stdout);
        return 0;
    }
    Options options;
    if (!parse(argc, argv, &options))
        return usage();
    if (options.statements.empty())
        read_statements(std::cin, &options.statements);

    wire::Session session;
    wire::HandshakeItems items;
    items.dsn = options.dsn;
    if (!session.open(options.server, items))
        return report(session, 0, "connect");
    if (session.connect(options.dsn, options.user, options.password) != wire::RC_SUCCESS)
        return report(session, 0, "login");
    uint32_t statement = 0;
    if (session.alloc_stmt(&statement) != wire::RC_SUCCESS)
        return report(session, 0, "statement");
    for (const std::string& sql : options.statements)
        if (run_statement(session, statement, sql, options.plain_fetch) != 0)
            return 1;
    session.disconnect();
    return 0;
}
