// SQLStmt: the base of every statement object; the expression nodes read the parameter values of
// the statement that is executing through it (ParamSource).
//
// Every statement takes the next handle of a process-wide counter (the first is 1; handles are
// never reused). A subclass registers itself with Mgmt::AddStmt as the last step of its
// constructor and unregisters with Mgmt::DeleteStmt as the first step of its destructor, so the
// statement map always holds exactly the live statements. The base answers for a statement
// without a result set; its failures carry the trace tag "api".
//
// Threads: a statement is used by the one thread that runs it.
#pragma once

#include <memory>
#include <vector>

#include "engine/util/qfail.h"
#include "expr/query_hooks.h"

class VAL_ENTRY;
struct View;
struct ParamList;
struct ResultColumnDesc;
struct ResultValue;

class SQLStmt : public ParamSource {
  public:
    SQLStmt() : handle(++last_handle_) {}
    SQLStmt(const SQLStmt&) = delete;
    SQLStmt& operator=(const SQLStmt&) = delete;

    // Traces "SQLStmt::~SQLStmt() - hdl %d" (K 3).
    ~SQLStmt() override;

    // 0 for a statement with a result set (SELECT), -100 for all others.
    virtual int kind() { return -100; }
    // Releases the result; the statement stays prepared. 0 or -1.
    virtual int close() { return 0; }
    // Runs the statement with the parameter values (kept for the call only): 0, or -1 or a
    // positive Q_* code with q_status set.
    virtual int execute(ParamList*) { return QFAIL(Q_FAILED, "api"); }
    virtual int num_result_columns() { return 0; }
    // Number of '?' placeholders.
    virtual int num_params() { return 0; }
    // Rows of the result when known, rows changed by the last execution, else -1.
    virtual int num_rows() { return -1; }
    // Describes 0-based result column idx; 0 or -1.
    virtual int result_column(int, ResultColumnDesc*) { return QFAIL(Q_FAILED, "api"); }
    // Makes the next row current: 0, or -1 (Q_NOTFOUND at the end: a statement without rows has
    // no data).
    virtual int fetch() { return QFAIL(Q_NOTFOUND, "api"); }
    // The value of 0-based column idx of the current row; 0 or -1.
    virtual int get_result(int, ResultValue*) { return QFAIL(Q_FAILED, "api"); }

    // The base has no parameters to give: it fails as outside an execution.
    int GetParamValue(int param_no, std::unique_ptr<VAL_ENTRY>* out) override;

    const int handle;
    // The view definitions the statement's queries were expanded from. The queries share parts
    // of them (subqueries of a view's conditions), so a dropped view lives on until the
    // statement goes; released after the subclass has freed its queries.
    std::vector<std::shared_ptr<View>> held_views;

  private:
    static inline int last_handle_ = 0;
};
