// Runs one statement or query record of a case file through a road and compares what happened
// with what the record expects; each difference is written to standard error as "FILE:LINE: what",
// with the expected and actual text. A record that a "skipif" line keeps off the road is passed
// over with a note on standard output.
//
// Threads: one per process, as the engine.
#pragma once

#include <string>

#include "runner/road.h"
#include "support/sql_case_file.h"

namespace sql_runner {

class Checker {
  public:
    Checker(std::string file, Road& road) : file_(std::move(file)), road_(road) {}

    // Runs r; false when it failed (the failure is already reported).
    bool run(const vrex_test::SqlRecord& r);
    // True when a "skipif" line keeps r off this road (noted on standard output).
    bool skipped(const vrex_test::SqlRecord& r) const;
    // Reports a failure at line.
    void fail(int line, const std::string& what, const std::string& expected = "",
              const std::string& actual = "");
    int failures() const { return failures_; }

  private:
    // One execution of the prepared statement: its outcome ("success" or the refusal) in
    // *outcome and the fetched rows in *rows.
    void execute(const vrex_test::SqlRecord& r, const vrex_test::SqlRun& run, std::string* outcome,
                 std::vector<std::string>* rows);

    std::string file_;
    Road& road_;
    int failures_ = 0;
};

} // namespace sql_runner
