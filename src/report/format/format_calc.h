// CALCULATE rules of a REPORT or VIEW statement: the function (COUNT, SUM, AVG, MIN, MAX or
// none), its label, its aggregates (DbCalcCol) and BREAK ON columns (DbBreakCol), and the action
// at its break (page, skipped lines). While rows are fetched the rule accumulates its argument
// columns; when a break column changes (or the data ends) the report loop writes its break line
// and resets it. The statement creates its rules (DbStmt::AddRule) and owns them in definition
// order.
//
// Threads: single-threaded, like the engine.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "report/odbc/value_calc.h"

namespace rpt {

class DbStmt;

class CalcRule {
  public:
    explicit CalcRule(DbStmt& stmt);
    ~CalcRule();
    CalcRule(const CalcRule&) = delete;
    CalcRule& operator=(const CalcRule&) = delete;

    // CALC_COUNT .. CALC_MAX; any other code is a broken invariant.
    void SetFunction(int function);
    int Function() const { return function_; }
    // Null clears.
    void SetLabel(const char* label);
    // The label, else the function's name ("COUNT" .. "MAX"); null without function.
    const char* Label() const;

    // New aggregate / break column at the end of the rule's list, owned by the rule.
    DbCalcCol& AddCalcCol();
    DbBreakCol& AddBreakCol();

    // Binds every aggregate, then every break column, to the statement's result; the first
    // non-zero result.
    int Prepare();
    // Adds the current row to every aggregate; 0, or -1 with status 48 on the session's record.
    int Calculate();
    // The end-of-data mark, else the first marked break column (whose mark is cleared).
    bool BreakOccurred();
    // Resets the aggregates, then returns the first following rule whose break occurred.
    CalcRule* Reset();
    // Clears the end-of-data mark and every break column's mark.
    void ClearBreak();
    // Sets the end-of-data mark.
    void SetEndBreak() { end_break_ = true; }
    // The first aggregate / break column that refers to result column col_idx (0 or more).
    DbCalcCol* FindCalcCol(int col_idx) const;
    DbBreakCol* FindBreakCol(int col_idx) const;

    DbStmt& Stmt() const { return *stmt_; }
    DbCalcCol* FirstCalcCol() const { return calc_first_; }
    DbBreakCol* FirstBreakCol() const { return break_first_; }

    // SKIP n (SKIP alone 1) and PAGE.
    int skip_lines = 0;
    int page = 0;

  private:
    friend class DbCalcCol;
    friend class DbBreakCol;

    DbStmt* stmt_;
    int function_ = CALC_NONE;
    std::string label_;
    bool has_label_ = false;
    bool end_break_ = false;
    DbCalcCol* calc_first_ = nullptr;
    DbCalcCol* calc_last_ = nullptr;
    DbBreakCol* break_first_ = nullptr;
    DbBreakCol* break_last_ = nullptr;
    std::vector<std::unique_ptr<DbCalcCol>> calc_cols_;
    std::vector<std::unique_ptr<DbBreakCol>> break_cols_;
};

} // namespace rpt
