// SQLStmt: the base of every statement object, and the hook through which the expression nodes
// read the parameter values of the statement that is executing.
//
// The engine defines these members; the expression library only calls them, so it links without
// the engine. The expression tests link their own definitions instead (doubles in tests/expr):
// every member that the expression tests reach must stay linkable there.
//
// Threads: a statement is used by the one thread that runs it.
#pragma once

#include <memory>

class VAL_ENTRY;

class SQLStmt {
  public:
    virtual ~SQLStmt();

    // Converts the client's value of parameter param_no (1-based) of the executing statement into
    // a new value of the matching type (NULL when the client sent NULL), stores it in *out and
    // returns 0. Outside an execution, or for a number the statement does not have, it records
    // the failure and returns nonzero with *out left null.
    virtual int GetParamValue(int param_no, std::unique_ptr<VAL_ENTRY>* out);
};
