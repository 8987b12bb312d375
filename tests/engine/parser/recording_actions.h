// Parser actions for tests: every call is recorded with its arguments, the argument counter and
// the clause context at the time of the call. Statement actions leave a pending statement whose
// kind names the action; Reset deletes a pending statement and empties the state, as the real
// parser's reset will. BEGIN, COMMIT and ROLLBACK WORK build the real statements; the others a
// small statement that runs without effect (kind 0 for SELECT, its '?' count as parameter count).
// One action can be told to fail with a status and message.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/parser/parse_actions.h"

namespace parser_test {

struct ActionCall {
    std::string text; // "Name(arg,arg)"
    int arg_count;
    uint32_t context; // PS_CTX_* bits at the call
    uint32_t flags;   // all state_flags at the call
};

class RecordingActions : public ParseActions {
  public:
    RecordingActions();
    ~RecordingActions() override;

    std::vector<ActionCall> calls;
    // The action named here (text before '(') returns fail_status with fail_message as info.
    std::string fail_action;
    int fail_status = 0;
    std::string fail_message;
    // What PendingStatus answers.
    int pending_status = 0;
    // Kind of the pending statement ("" when none) and of the last one taken; statements deleted
    // by Reset, in order.
    std::string pending;
    std::string taken;
    std::vector<std::string> deleted;
    // Titles passed to AddSelectColumn, in order.
    std::vector<std::string> titles;

    // The recorded call texts alone.
    std::vector<std::string> texts() const;
    // The recorded calls whose text starts with prefix.
    std::vector<ActionCall> named(const std::string& prefix) const;

    int Reset() override;
    int Select() override { return Statement("Select"); }
    int Delete() override { return Statement("Delete"); }
    int Insert() override { return Statement("Insert"); }
    int Update() override { return Statement("Update"); }
    int CreateView() override { return Statement("CreateView"); }
    int DropView() override { return Statement("DropView"); }
    int Field() override { return Statement("Field"); }
    int BeginWork() override { return Statement("BeginWork"); }
    int CommitWork() override { return Statement("CommitWork"); }
    int RollbackWork() override { return Statement("RollbackWork"); }
    int Sorry(const char* message) override;
    int PendingStatus() override;
    std::unique_ptr<SQLStmt> TakeStatement() override;

    int SetDistinct() override { return Record("SetDistinct", {}); }
    int AddStar(bool with_table) override { return Record("AddStar", {with_table ? "table" : "all"}); }
    int AddSelectColumn(const char* title) override;
    // A subquery keeps its own flags; the enclosing query's come back at its end.
    int StartSubquery() override;
    int EndSubquery() override;
    int AddSubqueryValue() override { return Record("AddSubqueryValue", {}); }
    int SelectUnion(int all) override { return Record("SelectUnion", {N(all)}); }
    int SetLimit(int n) override { return Record("SetLimit", {N(n)}); }

    int SetTableName(const char* t, const char* o, const char* q) override {
        return Record("SetTableName", {t, o, q});
    }
    int AddTable() override { return Record("AddTable", {}); }
    int SetCorrelationName(const char* name) override { return Record("SetCorrelationName", {name}); }
    int AddDerivedTable() override { return Record("AddDerivedTable", {}); }
    void StartOuterJoin() override { Record("StartOuterJoin", {}); }
    int AddJoinCondition() override { return Record("AddJoinCondition", {}); }
    void EndOuterJoin() override { Record("EndOuterJoin", {}); }

    int SetWhere() override { return Record("SetWhere", {}); }
    int AddGroupByNumber(int n) override { return Record("AddGroupByNumber", {N(n)}); }
    int AddGroupByColumn() override { return Record("AddGroupByColumn", {}); }
    int SetHaving() override { return Record("SetHaving", {}); }
    int AddOrderByNumber(int n) override { return Record("AddOrderByNumber", {N(n)}); }
    int AddOrderByColumn() override { return Record("AddOrderByColumn", {}); }
    int SetDescending() override { return Record("SetDescending", {}); }

    int SetInsertTable() override { return Record("SetInsertTable", {}); }
    int AddInsertColumn(const char* name) override { return Record("AddInsertColumn", {name}); }
    int AddInsertValue() override { return Record("AddInsertValue", {}); }
    int StartSetItem(const char* name) override { return Record("StartSetItem", {name}); }
    int SetViewName() override { return Record("SetViewName", {}); }
    int AddViewColumn(const char* name) override { return Record("AddViewColumn", {name}); }

    int SetFieldColumn() override { return Record("SetFieldColumn", {}); }
    int SetFieldAlias(const char* alias) override { return Record("SetFieldAlias", {alias}); }
    int SetFieldLength(int n) override { return Record("SetFieldLength", {N(n)}); }
    int SetFieldPrecision(int p, int s) override { return Record("SetFieldPrecision", {N(p), N(s)}); }
    int SetDateFormat(const char* f, int base) override { return Record("SetDateFormat", {f, N(base)}); }
    int SetTimeFormat(const char* f) override { return Record("SetTimeFormat", {f}); }
    int SetFieldType(int keyword) override { return Record("SetFieldType", {N(keyword)}); }
    int SetFieldHeading(const char* h) override { return Record("SetFieldHeading", {h}); }

    int AddLogicalOperator(int op) override { return Record("AddLogicalOperator", {N(op)}); }
    int AddNot() override { return Record("AddNot", {}); }
    int SetNotFlag() override;
    int AddComparisonOperator(int op) override { return Record("AddComparisonOperator", {N(op)}); }
    int AddBetween() override { return Predicate("AddBetween", {}); }
    int AddSetComparison(int op, int q) override { return Predicate("AddSetComparison", {N(op), N(q)}); }
    int AddExists() override { return Record("AddExists", {}); }
    int SetEscape(const char* text) override { return Record("SetEscape", {text}); }
    int AddLike() override { return Predicate("AddLike", {}); }
    int AddIsNull() override { return Predicate("AddIsNull", {}); }
    int AddFtsMatches(const char* text) override { return Record("AddFtsMatches", {text}); }
    int AddFtsMatchesParam(int n) override;

    int AddBinaryOperator(int op) override { return Record("AddBinaryOperator", {std::string(1, char(op))}); }
    int SetUnaryMinusFlag(int minus) override { return Record("SetUnaryMinusFlag", {N(minus)}); }
    int ApplyUnarySign() override { return Record("ApplyUnarySign", {}); }
    int SetColumnName(const char* c, const char* t, const char* o, const char* q) override {
        return Record("SetColumnName", {c, t, o, q});
    }
    int AddColumnValue() override { return Record("AddColumnValue", {}); }
    int BeginAggregateExpr() override;
    int AddCountStar() override { return Aggregate("AddCountStar", {}); }
    int AddCount(bool distinct) override { return Aggregate("AddCount", {distinct ? "distinct" : "all"}); }
    int AddAggregateFunction(int fn, bool distinct) override {
        return Aggregate("AddAggregateFunction", {N(fn), distinct ? "distinct" : "all"});
    }
    int AddScalarFunction(int fn) override { return Record("AddScalarFunction", {N(fn)}); }
    int SetCastType(int code) override { return Record("SetCastType", {N(code)}); }
    int SetCastLength(int n) override { return Record("SetCastLength", {N(n)}); }
    int SetCastPrecision(int p, int s) override { return Record("SetCastPrecision", {N(p), N(s)}); }

    int AddString(const char* text) override { return Record("AddString", {text}); }
    int AddInteger(int n) override { return Record("AddInteger", {N(n)}); }
    int AddDouble(double x) override;
    int AddNull() override { return Record("AddNull", {}); }
    int AddUser() override { return Record("AddUser", {}); }
    int AddParam(int n) override;
    int AddDateTimeLiteral(const char* kind, const char* text) override {
        return Record("AddDateTimeLiteral", {kind, text});
    }

  private:
    std::vector<uint32_t> saved_flags_;
    std::unique_ptr<SQLStmt> stmt_; // the pending statement
    int max_param_ = 0;
    static std::string N(int n) { return std::to_string(n); }
    int Record(const char* name, const std::vector<std::string>& args);
    int Statement(const char* kind);
    // Predicates take and clear the pending NOT.
    int Predicate(const char* name, std::vector<std::string> args);
    // Aggregates end the aggregate argument.
    int Aggregate(const char* name, const std::vector<std::string>& args);
};

// Installs a RecordingActions for the life of the object (and the character set the scanner
// needs), restoring the previous actions at the end.
class ScopedRecorder {
  public:
    ScopedRecorder();
    ~ScopedRecorder();
    ScopedRecorder(const ScopedRecorder&) = delete;
    ScopedRecorder& operator=(const ScopedRecorder&) = delete;
    RecordingActions& operator*() { return actions_; }
    RecordingActions* operator->() { return &actions_; }

  private:
    RecordingActions actions_;
    ParseActions* previous_;
};

} // namespace parser_test
