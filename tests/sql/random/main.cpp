// The random query test: generates statements from a seed over the MART fixture and checks each
// (checks.h) through the engine in this process, against SQLite holding the rows the engine reads,
// and through the driver manager, the ODBC 3 driver and a vrexodbcd. Exits 0 when no check found a
// difference, 1 otherwise; each difference is printed with what makes it again.
//
// Usage: sql_random [--seed N] [--count N] [--from N] [--only N] [--no-odbc] [--report N]
//   --seed N    the seed (default 1); statement I of seed N is always the same statement
//   --count N   how many statements (default 200), numbered from --from (default 0)
//   --only N    statement N alone (as --from N --count 1)
//   --no-odbc   the engine and the oracle only
//   --report N  print at most N differences in full (default 20); all are counted
//   --print     print each statement as it runs
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "engine/vrex.h"
#include "random/checks.h"
#include "random/generator.h"
#include "random/oracle.h"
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

bool open_fixture(sql_runner::Session& session, std::string* error) {
    vrex_test::SqlRecord database;
    database.kind = vrex_test::SqlRecordKind::Directive;
    database.words = {"database", "random/MART", "readonly"};
    return session.directive(database, error) && session.start(error);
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

} // namespace

int main(int argc, char** argv) {
    int count = 200, from = 0, report = 20;
    bool odbc = true, print = false;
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
        else {
            std::fprintf(
                stderr,
                "usage: %s [--seed N] [--count N] [--from N] [--only N] [--no-odbc] [--report N] [--print]\n",
                argv[0]);
            return 2;
        }
    }
    sql_runner::EngineRoad engine;
    sql_runner::Session engine_session(SQL_FIXTURES_DIR, ZVDBSRV_PATH, engine, 0);
    std::string error;
    if (!open_fixture(engine_session, &error)) {
        std::fprintf(stderr, "engine road: %s\n", error.c_str());
        return 1;
    }
    sql_runner::OdbcRoad odbc_road(VREXODBCD_PATH, VREX_DRIVER_PATH, 3);
    sql_runner::Session odbc_session(SQL_FIXTURES_DIR, ZVDBSRV_PATH, odbc_road, 0);
    if (odbc && !open_fixture(odbc_session, &error)) {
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
    sql_random::Generator generator(samples);
    sql_random::Checks checks(g_seed, generator, engine, odbc ? &odbc_road : nullptr, oracle);
    checks.set_report_limit(report);
    checks.set_print(print);
    for (g_index = from; g_index < from + count; ++g_index)
        checks.run(g_index);
    for (const auto& [what, n] : checks.explained())
        std::printf("seed %u: %d refusal(s) as expected: %s\n", g_seed, n, what.c_str());
    int total = 0;
    for (const auto& [check, n] : checks.differences()) {
        std::fprintf(stderr, "seed %u: %d difference(s) in check \"%s\"\n", g_seed, n, check.c_str());
        total += n;
    }
    std::printf("seed %u: statements %d to %d, %d executions, %d difference(s)\n", g_seed, from,
                from + count - 1, checks.executions(), total);
    return total == 0 ? 0 : 1;
}
