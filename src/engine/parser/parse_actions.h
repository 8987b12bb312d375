// The actions the SQL grammar calls while it parses one statement: one virtual per action, each
// returning a status (0 goes on; a non-zero Q_* code ends the parse, the action having set its
// message). The real parser state installs itself with parser_set_actions when the engine starts;
// tests install recording doubles. The grammar does the scanner's part itself (select-item text
// marks, subquery mark stack), so no action touches the scanner.
//
// Names passed as const char* live until the next scan; an action copies what it keeps. An
// absent name part is passed as "".
//
// Threads: one parse at a time per process; the installed actions are process-wide.
#pragma once

#include <memory>

#include "engine/parser/parser_state.h"

class SQLStmt;

class ParseActions : public ParserState {
  public:
    virtual ~ParseActions() = default;

    // Statements. Reset runs right after the leading keyword(s) of every statement and deletes a
    // statement that an earlier parse left pending. The statement actions leave their statement
    // pending for TakeStatement.
    virtual int Reset() = 0;
    // Frees what a parse that failed built (its nodes, queries and copies of views), so that a
    // refused statement holds nothing until the next one; no action of the statement follows.
    virtual void ReleaseFailed() {}
    virtual int Select() = 0;
    virtual int Delete() = 0;
    virtual int Insert() = 0;
    virtual int Update() = 0;
    virtual int CreateView() = 0;
    virtual int DropView() = 0;
    virtual int Field() = 0;
    virtual int BeginWork() = 0;
    virtual int CommitWork() = 0;
    virtual int RollbackWork() = 0;
    // Refuses a statement that parsed in full; always returns a non-zero status.
    virtual int Sorry(const char* message) = 0;
    // The status an earlier action left without stopping the parse (an outer-join refusal);
    // searched DELETE and UPDATE check it before their statement action.
    virtual int PendingStatus() = 0;
    // Hands the pending statement to the caller (null when none was built).
    virtual std::unique_ptr<SQLStmt> TakeStatement() = 0;

    // Select list and query shape.
    virtual int SetDistinct() = 0;
    virtual int AddStar(bool with_table) = 0;
    virtual int AddSelectColumn(const char* title) = 0;
    virtual int StartSubquery() = 0;
    virtual int EndSubquery() = 0;
    virtual int AddSubqueryValue() = 0;
    virtual int SelectUnion(int all) = 0;
    virtual int SetLimit(int n) = 0;

    // FROM. StartOuterJoin and EndOuterJoin report a refusal through PendingStatus and never stop
    // the parse themselves, so they return nothing.
    virtual int SetTableName(const char* table, const char* owner, const char* qualifier) = 0;
    virtual int AddTable() = 0;
    virtual int SetCorrelationName(const char* name) = 0;
    virtual int AddDerivedTable() = 0;
    virtual void StartOuterJoin() = 0;
    virtual int AddJoinCondition() = 0;
    virtual void EndOuterJoin() = 0;

    // WHERE, GROUP BY, HAVING, ORDER BY.
    virtual int SetWhere() = 0;
    virtual int AddGroupByNumber(int n) = 0;
    virtual int AddGroupByColumn() = 0;
    virtual int SetHaving() = 0;
    virtual int AddOrderByNumber(int n) = 0;
    virtual int AddOrderByColumn() = 0;
    virtual int SetDescending() = 0;

    // INSERT, UPDATE, CREATE VIEW.
    virtual int SetInsertTable() = 0;
    virtual int AddInsertColumn(const char* name) = 0;
    virtual int AddInsertValue() = 0;
    virtual int StartSetItem(const char* name) = 0;
    virtual int SetViewName() = 0;
    virtual int AddViewColumn(const char* name) = 0;

    // FIELD.
    virtual int SetFieldColumn() = 0;
    virtual int SetFieldAlias(const char* alias) = 0;
    virtual int SetFieldLength(int n) = 0;
    virtual int SetFieldPrecision(int precision, int scale) = 0;
    virtual int SetDateFormat(const char* format, int base) = 0;
    virtual int SetTimeFormat(const char* format) = 0;
    virtual int SetFieldType(int keyword) = 0;
    virtual int SetFieldHeading(const char* heading) = 0;

    // Conditions. Operators are token codes: AND, OR, XOR, the comparison codes 262-267, ALL, ANY.
    virtual int AddLogicalOperator(int op) = 0;
    virtual int AddNot() = 0;
    virtual int SetNotFlag() = 0;
    virtual int AddComparisonOperator(int op) = 0;
    virtual int AddBetween() = 0;
    virtual int AddSetComparison(int op, int quantifier) = 0;
    virtual int AddExists() = 0;
    virtual int SetEscape(const char* text) = 0;
    virtual int AddLike() = 0;
    virtual int AddIsNull() = 0;
    virtual int AddFtsMatches(const char* text) = 0;
    virtual int AddFtsMatchesParam(int n) = 0;

    // Expressions. Operators are the characters '+', '-', '*', '/', '&'; functions keyword codes.
    virtual int AddBinaryOperator(int op) = 0;
    virtual int SetUnaryMinusFlag(int minus) = 0;
    virtual int ApplyUnarySign() = 0;
    virtual int SetColumnName(const char* column, const char* table, const char* owner,
                              const char* qualifier) = 0;
    virtual int AddColumnValue() = 0;
    virtual int BeginAggregateExpr() = 0;
    virtual int AddCountStar() = 0;
    virtual int AddCount(bool distinct) = 0;
    virtual int AddAggregateFunction(int fn, bool distinct) = 0;
    virtual int AddScalarFunction(int fn) = 0;
    virtual int SetCastType(int code) = 0;
    virtual int SetCastLength(int n) = 0;
    virtual int SetCastPrecision(int precision, int scale) = 0;

    // Literals and values.
    virtual int AddString(const char* text) = 0;
    virtual int AddInteger(int n) = 0;
    virtual int AddDouble(double x) = 0;
    virtual int AddNull() = 0;
    virtual int AddUser() = 0;
    virtual int AddParam(int n) = 0;
    virtual int AddDateTimeLiteral(const char* kind, const char* text) = 0;
};

// Installs the actions the grammar calls (null removes them); returns the previous ones. The
// caller keeps ownership.
ParseActions* parser_set_actions(ParseActions* actions);
// The installed actions, or null.
ParseActions* parser_actions();
