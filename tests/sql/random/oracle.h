// The oracle: an in-memory SQLite database holding the fixture's rows exactly as the engine
// delivers them (loaded from the engine's own SELECT * of each table), which answers the oracle's
// side of each generated statement in the written forms of the case files.
//
// Threads: one per object.
#pragma once

#include <string>
#include <vector>

struct sqlite3;

namespace sql_random {

// The error of the oracle's function i32(x), which stands for the engine's integer arithmetic: an
// integer result beyond 32 bits fails.
inline constexpr const char* kIntegerOverflow = "integer overflow";
// The error of the oracle's function no_year(text), which stands for a date text without its year
// beside a date: the engine refuses it, as a text that is no date at all.
inline constexpr const char* kNoYear = "date text without a year";

class Oracle {
  public:
    Oracle();
    ~Oracle();
    Oracle(const Oracle&) = delete;
    Oracle& operator=(const Oracle&) = delete;

    // Creates a table of these columns (type letters of the case files) holding these rows (each
    // the columns' written forms separated by '|'); false with the reason in *error.
    bool load(const std::string& table, const std::vector<std::string>& columns, const std::string& letters,
              const std::vector<std::string>& rows, std::string* error);
    // Runs a query; each row in written form, column i formatted as letters[i] says (by SQLite's
    // own type of the value where letters has no letter for it); false with the reason in *error.
    bool query(const std::string& sql, const std::string& letters, std::vector<std::string>* rows,
               std::string* error);

    // Runs a statement that returns no rows (a write, a savepoint); the rows it changed into
    // *changes; false with the reason in *error.
    bool exec(const std::string& sql, long* changes, std::string* error);
    // The connection, for functions and rules of the writes.
    sqlite3* db() { return db_; }

  private:
    sqlite3* db_ = nullptr;
};

} // namespace sql_random
