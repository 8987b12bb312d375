// The random test's writes: INSERT (with values and from a query of the same set), UPDATE and
// DELETE generated from a seed over a writable copy of the MART fixture, alone or inside
// BEGIN WORK ... COMMIT WORK / ROLLBACK WORK, with values of every form a column takes (numbers,
// texts and dates into date items among them) and WHERE clauses over keys, indexes, chains and
// dates. Each runs on the engine and on SQLite holding the same rows, where the fixture's rules
// (unique master keys, masters a detail needs, master keys never changed, masters with details
// never deleted, what each item can hold) are written as SQLite's own refusals; then the sets it
// touched are read back through the engine, whole, by key and along chains, and compared. A
// rollback must leave every set as it was, record numbers included.
//
// Threads: one per process, as the engine.
#pragma once

#include <map>
#include <random>
#include <string>
#include <vector>

#include "random/oracle.h"
#include "random/schema.h"
#include "random/text.h"
#include "runner/road.h"

namespace sql_random {

// One statement of a write step: its text with literal marks on both sides, and the sets it may
// change (empty for BEGIN WORK).
struct WriteStatement {
    Sql text;
    std::vector<std::string> touched;
    enum Kind { Write, Begin, Commit, Rollback } kind = Write;
};

// What one write index makes: one write, or a transaction of a few.
struct WriteStep {
    std::vector<WriteStatement> statements;
    std::vector<Literal> literals;
};

class WriteGenerator {
  public:
    explicit WriteGenerator(const Samples& samples) : samples_(samples) {}
    WriteStep make(unsigned seed, int index);
    struct Col;

  private:
    int pick(int n) { return static_cast<int>(rng_() % static_cast<unsigned>(n)); }
    bool chance(int percent) { return pick(100) < percent; }
    Sql lit(const std::string& engine, const std::string& oracle, char letter, const std::string& bound);
    Sql value(const std::string& table, const Col& c);
    Sql number_value(const Col& c);
    Sql date_value(const Col& c);
    Sql text_value(const std::string& table, const Col& c);
    Sql condition(const std::string& table);
    WriteStatement insert(const std::string& table);
    WriteStatement insert_select(const std::string& table);
    WriteStatement update(const std::string& table);
    WriteStatement erase(const std::string& table);
    WriteStatement any_write();

    const Samples& samples_;
    std::mt19937 rng_;
    WriteStep* step_ = nullptr;
    bool own_column_ = false; // a value may be the row's own column changed (UPDATE)
};

// The SQLite side of the fixture's rules for writes; false with the reason in *error.
bool add_write_rules(Oracle& oracle, std::string* error);

class WriteChecks {
  public:
    WriteChecks(unsigned seed, WriteGenerator& generator, sql_runner::Road& engine, Oracle& oracle)
        : seed_(seed), generator_(generator), engine_(engine), oracle_(oracle) {}

    void run(int index);
    const std::map<std::string, int>& differences() const { return differences_; }
    const std::map<std::string, int>& explained() const { return explained_; }
    int statements() const { return statements_; }
    void set_report_limit(int n) { report_limit_ = n; }
    void set_print(bool on) { print_ = on; }

  private:
    // Runs one write on both sides; false when the step cannot go on (a difference in a
    // transaction statement).
    bool write(const WriteStatement& s, const std::vector<Literal>& literals);
    // The engine's rows of a set against SQLite's (read whole, by key and along chains).
    void compare(const std::string& table, const std::string& after);
    void compare_query(const std::string& engine_sql, const std::string& oracle_sql,
                       const std::string& after);
    // Every set with its record numbers, as the engine reads it.
    std::vector<std::string> snapshot();
    void differ(const std::string& check, const std::string& what, const std::string& expected,
                const std::string& actual);

    unsigned seed_;
    WriteGenerator& generator_;
    sql_runner::Road& engine_;
    Oracle& oracle_;
    std::mt19937 rng_;
    int index_ = 0;
    std::map<std::string, int> differences_;
    std::map<std::string, int> explained_;
    int statements_ = 0;
    int reported_ = 0;
    int report_limit_ = 20;
    bool print_ = false;
};

} // namespace sql_random
