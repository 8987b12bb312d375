// SQLStmt: the base of every statement object, and the hook through which the expression nodes
// read the parameter values of the statement that is executing.
//
// Every statement takes the next handle of a process-wide counter (the first is 1; handles are
// never reused). A subclass registers itself with Mgmt::AddStmt as the last step of its
// constructor and unregisters with Mgmt::DeleteStmt as the first step of its destructor, so the
// statement map always holds exactly the live statements. The base answers for a statement
// without a result set; its failures carry the trace tag "api".
//
// The engine defines the out-of-line members; the expression library only calls GetParamValue,
// so it links without the engine. The expression tests link their own definitions of the
// out-of-line members instead (doubles in tests/expr): every member they reach must stay
// linkable there, which is why the other base operations are inline.
//
// Threads: a statement is used by the one thread that runs it.
#pragma once

#include <memory>
#include <vector>

#include "engine/util/qfail.h"

class VAL_ENTRY;
struct View;
struct ParamList;
struct ResultColumnDesc;
struct ResultValue;

class SQLStmt {
  public:
    SQLStmt() : handle(++last_handle_) {}
    SQLStmt(const SQLStmt&) = delete;
    SQLStmt& operator=(const SQLStmt&) = delete;

    // Traces "SQLStmt::~SQLStmt() - hdl %d" (K 3).
    virtual ~SQLStmt();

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

    // Converts the client's value of parameter param_no (1-based) of the executing statement into
    // a new value of the matching type (NULL when the client sent NULL), stores it in *out and
    // returns 0. Outside an execution, or for a number the statement does not have, it records
    // the failure and returns nonzero with *out left null.
    virtual int GetParamValue(int param_no, std::unique_ptr<VAL_ENTRY>* out);

    const int handle;
    // The view definitions the statement's queries were expanded from. The queries share parts
    // of them (subqueries of a view's conditions), so a dropped view lives on until the
    // statement goes; released after the subclass has freed its queries.
    std::vector<std::shared_ptr<View>> held_views;

  private:
    static inline int last_handle_ = 0;
};
