// The random query test: generates statements from a seed over the MART fixture and checks each
// (checks.h) through the engine in this process, against SQLite holding the rows the engine reads,
// and through the driver manager, the ODBC 3 driver and a vrexodbcd; with --writes, writes over a
// writable copy instead (writes.h), each checked against SQLite by reading the sets back. Exits 0
// when no check found a difference, 1 otherwise; each difference is printed with what makes it
// again.
//
// Usage: sql_random [--seed N] [--count N] [--from N] [--only N] [--no-odbc] [--report N]
//                   [--derived] [--writes]
//   --seed N    the seed (default 1); statement I of seed N is always the same statement
//   --count N   how many statements (default 200), numbered from --from (default 0)
//   --only N    statement N alone (as --from N --count 1)
//   --no-odbc   the engine and the oracle only
//   --report N  print at most N differences in full (default 20); all are counted
//   --print     print each statement as it runs
//   --derived   queries over FROM subqueries only
//   --writes    write steps instead of queries: step I of a seed is one write or a transaction
//               of a few, run one after the other from step 0 (the sets carry each step's
//               changes to the next, so a step is made again by running the steps before it)
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>

#include "engine/vrex.h"
#include "random/checks.h"
#include "random/generator.h"
#include "random/oracle.h"
#include "random/views.h"
#include "random/writes.h"
#include "runner/engine_road.h"
#include "runner/odbc_road.h"
#include "runner/session.h"

namespace {

unsigned g_seed = 1;
int g_index = -1;

// The engine ends the process after a panic: the statement that caused it is named first.
void on_panic(const char* text, const char* source_path, int line) {
    std::fprintf(stderr,
                 "seed %u statement %d: engine panic \"%s\" at %s:%d (run again with --seed %u --only %d)\n",
                 g_seed, g_index, text ? text : "", source_path ? source_path : "?", line, g_seed, g_index);
}

// The fixture read only, or (writable) a copy the statements change with autocommit on and the
// server's transactions.
bool open_fixture(sql_runner::Session& session, bool writable, std::string* error) {
    vrex_test::SqlRecord database;
    database.kind = vrex_test::SqlRecordKind::Directive;
    database.words = {"database", "random/MART"};
    if (!writable)
        database.words.push_back("readonly");
    if (!session.directive(database, error))
        return false;
    if (writable) {
        // With transactions (0x2) besides scans and full text: a refused statement or a
        // ROLLBACK WORK is undone by the server.
        vrex_test::SqlRecord server;
        server.kind = vrex_test::SqlRecordKind::Directive;
        server.words = {"server", "--capabilities", "0x4012"};
        if (!session.directive(server, error))
            return false;
        vrex_test::SqlRecord autocommit;
        autocommit.kind = vrex_test::SqlRecordKind::Directive;
        autocommit.words = {"set", "autocommit", "on"};
        if (!session.directive(autocommit, error))
            return false;
    }
    return session.start(error);
}

// Loads every table of the fixture into the oracle as the engine reads it, and keeps each column's
// values for the generator's literals.
bool load(sql_runner::Road& engine, sql_random::Oracle& oracle, sql_random::Samples* samples,
          std::string* error) {
    for (const sql_random::Table& t : sql_random::tables()) {
        sql_random::Outcome o =
            sql_random::run_on(engine, std::string("SELECT * FROM ") + t.name, false, "", {});
        if (!o.ok) {
            *error = std::string(t.name) + ": " + o.failure;
            return false;
        }
        // The engine's names of the columns (the record number's among them), in lower case.
        std::vector<std::string> names;
        for (std::string title : o.titles) {
            for (char& c : title)
                c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            names.push_back(title);
        }
        if (!oracle.load(t.name, names, o.types, o.rows, error))
            return false;
        for (const std::string& row : o.rows) {
            std::vector<std::string> v = vrex_test::split_values(row);
            for (size_t i = 0; i < names.size() && i < v.size(); ++i)
                (*samples)[std::string(t.name) + "." + names[i]].push_back(v[i]);
        }
    }
    return true;
}

// Prints the explained outcomes and the differences by check; the number of differences.
int summarize(const std::map<std::string, int>& explained, const char* what_explained,
              const std::map<std::string, int>& differences) {
    for (const auto& [what, n] : explained)
        std::printf("seed %u: %d %s %s\n", g_seed, n, what_explained, what.c_str());
    int total = 0;
    for (const auto& [check, n] : differences) {
        std::fprintf(stderr, "seed %u: %d difference(s) in check \"%s\"\n", g_seed, n, check.c_str());
        total += n;
    }
    return total;
}

// Write steps from..from+count-1 of the seed; 0 when no check found a difference.
int run_writes(sql_runner::Road& engine, sql_random::Oracle& oracle, const sql_random::Samples& samples,
               int from, int count, int report, bool print) {
    std::string error;
    if (!sql_random::add_write_rules(oracle, &error)) {
        std::fprintf(stderr, "the oracle's rules: %s\n", error.c_str());
        return 1;
    }
    sql_random::WriteGenerator generator(samples);
    sql_random::WriteChecks checks(g_seed, generator, engine, oracle);
    checks.set_report_limit(report);
    checks.set_print(print);
    for (g_index = 0; g_index < from + count; ++g_index)
        checks.run(g_index);
    int total = summarize(checks.explained(), "write(s)", checks.differences());
    std::printf("seed %u: write steps %d to %d, %d statements, %d difference(s)\n", g_seed, from,
                from + count - 1, checks.statements(), total);
    return total == 0 ? 0 : 1;
}

} // namespace

int main(int argc, char** argv) {
    int count = 200, from = 0, report = 20;
    bool odbc = true, print = false, writes = false, derived = false;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        bool has_value = i + 1 < argc;
        if (a == "--seed" && has_value)
            g_seed = static_cast<unsigned>(std::strtoul(argv[++i], nullptr, 10));
        else if (a == "--count" && has_value)
            count = std::atoi(argv[++i]);
        else if (a == "--from" && has_value)
            from = std::atoi(argv[++i]);
        else if (a == "--only" && has_value)
            from = std::atoi(argv[++i]), count = 1;
        else if (a == "--report" && has_value)
            report = std::atoi(argv[++i]);
        else if (a == "--no-odbc")
            odbc = false;
        else if (a == "--print")
            print = true;
        else if (a == "--writes")
            writes = true;
        else if (a == "--derived")
            derived = true;
        else {
            std::fprintf(
                stderr,
                "usage: %s [--seed N] [--count N] [--from N] [--only N] [--no-odbc] [--report N] [--print] "
                "[--derived] [--writes]\n",
                argv[0]);
            return 2;
        }
    }
    sql_runner::EngineRoad engine;
    sql_runner::Session engine_session(SQL_FIXTURES_DIR, ZVDBSRV_PATH, engine, 0);
    std::string error;
    if (!open_fixture(engine_session, writes, &error)) {
        std::fprintf(stderr, "engine road: %s\n", error.c_str());
        return 1;
    }
    sql_runner::OdbcRoad odbc_road(VREXODBCD_PATH, VREX_DRIVER_PATH, 3);
    sql_runner::Session odbc_session(SQL_FIXTURES_DIR, ZVDBSRV_PATH, odbc_road, 0);
    if (odbc && !writes && !open_fixture(odbc_session, false, &error)) {
        std::fprintf(stderr, "odbc road: %s\n", error.c_str());
        return 1;
    }
    sql_random::Oracle oracle;
    sql_random::Samples samples;
    if (!load(engine, oracle, &samples, &error)) {
        std::fprintf(stderr, "loading the oracle: %s\n", error.c_str());
        return 1;
    }
    vrex_hdlr(on_panic);
    if (writes)
        return run_writes(engine, oracle, samples, from, count, report, print);
    // The queries' views, on every road and in the oracle.
    if (!sql_random::create_views(engine, &error) || (odbc && !sql_random::create_views(odbc_road, &error)) ||
        !sql_random::create_views(oracle, &error)) {
        std::fprintf(stderr, "making the views: %s\n", error.c_str());
        return 1;
    }
    sql_random::Generator generator(samples);
    generator.set_derived_only(derived);
    sql_random::Checks checks(g_seed, generator, engine, odbc ? &odbc_road : nullptr, oracle);
    checks.set_report_limit(report);
    checks.set_print(print);
    for (g_index = from; g_index < from + count; ++g_index)
        checks.run(g_index);
    int total = summarize(checks.explained(), "refusal(s) as expected:", checks.differences());
    std::printf("seed %u: statements %d to %d, %d executions, %d difference(s)\n", g_seed, from,
                from + count - 1, checks.executions(), total);
    return total == 0 ? 0 : 1;
}
