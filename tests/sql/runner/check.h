// Runs one statement or query record of a case file through the engine interface and compares
// what happened with what the record expects; each difference is written to standard error as
// "FILE:LINE: what", with the expected and actual text.
//
// Threads: one per process, as the engine.
#pragma once

#include <string>

#include "support/sql_case_file.h"

namespace sql_runner {

class Checker {
  public:
    explicit Checker(std::string file) : file_(std::move(file)) {}

    // Runs r; false when it failed (the failure is already reported).
    bool run(const vrex_test::SqlRecord& r);
    // Reports a failure at line.
    void fail(int line, const std::string& what, const std::string& expected = "",
              const std::string& actual = "");
    int failures() const { return failures_; }

  private:
    // One execution of the prepared statement; the outcome's status and info in *status / *info
    // (0 and empty when it succeeded) and the fetched rows in *rows.
    void execute(int hdl, const vrex_test::SqlRecord& r, const vrex_test::SqlRun& run, int* status,
                 std::string* info, std::vector<std::string>* rows);
    bool check_types(int hdl, const vrex_test::SqlRecord& r);

    std::string file_;
    int failures_ = 0;
};

} // namespace sql_runner
