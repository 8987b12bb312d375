// The checks of one generated statement: its rows through the engine against the oracle's; the
// same statement with literals bound as parameters (of other types than the literal's, and NULLs
// of every type, the NULL one against the oracle); its rows against those of the statement
// restricted by a condition p, by NOT p and by "p is unknown" together (and COUNT, SUM, MIN and
// MAX likewise); and the same statements through the ODBC road. Each difference is printed with
// the seed and number that make the statement again, the statement, and both results.
//
// Threads: one per process, as the engine.
#pragma once

#include <map>
#include <random>
#include <string>
#include <vector>

#include "random/generator.h"
#include "random/oracle.h"
#include "runner/road.h"

namespace sql_random {

// What one road answered for one statement.
struct Outcome {
    bool ok = false;
    std::string failure; // the refusal when not ok
    std::string types;   // the result columns' type letters
    std::vector<std::string> titles;
    std::vector<std::string> rows;
};

// Runs a statement with parameters (letters and written values; none when has_params is false)
// through a road, to the end of its rows.
Outcome run_on(sql_runner::Road& road, const std::string& text, bool has_params, const std::string& types,
               const std::vector<std::string>& values);

class Checks {
  public:
    // odbc: null to leave the ODBC road out.
    Checks(unsigned seed, Generator& generator, sql_runner::Road& engine, sql_runner::Road* odbc,
           Oracle& oracle)
        : seed_(seed), generator_(generator), engine_(engine), odbc_(odbc), oracle_(oracle) {}

    // Makes statement index of the seed and runs every check on it.
    void run(int index);
    // Differences found, by the check that found them.
    const std::map<std::string, int>& differences() const { return differences_; }
    // Refusals the type rules call for, by what they are.
    const std::map<std::string, int>& explained() const { return explained_; }
    int executions() const { return executions_; }
    // Print at most this many differences in full (the rest are counted).
    void set_report_limit(int n) { report_limit_ = n; }
    // Print every statement's text on standard output as it runs.
    void set_print(bool on) { print_ = on; }

  private:
    void against_oracle(const Statement& s, const Outcome& engine);
    void with_params(const Statement& s, const Outcome& engine);
    void with_null(const Statement& s);
    void split(const Statement& s, const Outcome& engine);
    void split_totals(const Statement& s);
    void on_odbc(const std::string& check, const std::string& text, bool has_params, const std::string& types,
                 const std::vector<std::string>& values, const Outcome& engine, bool ordered);

    Outcome engine(const std::string& text, bool has_params = false, const std::string& types = "",
                   const std::vector<std::string>& values = {});
    void differ(const std::string& check, const std::string& what, const std::string& expected,
                const std::string& actual);

    unsigned seed_;
    Generator& generator_;
    sql_runner::Road& engine_;
    sql_runner::Road* odbc_;
    Oracle& oracle_;
    std::mt19937 rng_;
    int index_ = 0;
    std::string shape_;
    std::map<std::string, int> differences_;
    std::map<std::string, int> explained_;
    int executions_ = 0;
    int reported_ = 0;
    int report_limit_ = 20;
    bool print_ = false;
};

} // namespace sql_random
