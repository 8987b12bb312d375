// QueryBuilder: hand-made queries for the executor's tests, built the way the parser builds them:
// FROM entries named by table, column references shared by every use (one FIELD_VALUE per column
// of an entry, listed in the query's field list), conditions from expression nodes, subqueries
// registered with the statement's query, and parameters bound through a test statement.
//
// Threads: test code, one thread.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "engine/mgmt/sql_stmt.h"
#include "engine/query/query_spec.h"
#include "expr/expr.h"

namespace query_test {

// A statement whose parameters (1-based) are Int values.
class ParamStmt : public SQLStmt {
  public:
    int GetParamValue(int param_no, std::unique_ptr<VAL_ENTRY>* out) override;
    std::vector<int> params;
};

class QueryBuilder {
  public:
    // Builds into q; up is the enclosing query's builder for a subquery.
    explicit QueryBuilder(QuerySpec* q, QueryBuilder* up = nullptr) : q_(q), up_(up) {}

    QuerySpec* query() { return q_; }

    // Adds a FROM entry for table of db; outer: the entry is outer-joined to the entries before it.
    // Answers its FROM position.
    int From(VDb* db, const char* table, bool outer = false);
    // A FROM entry that is a subquery (registered with the statement's query).
    int FromQuery(QuerySpec* sub);
    // A reference to column of FROM entry entry (element: the 0-based element of an array
    // column, -1 for a plain column).
    ExprPtr Col(int entry, const char* column, int element = -1);
    // A reference from this (sub)query to a column of the enclosing query: the subquery becomes
    // correlated and the enclosing query evaluates the column for it.
    ExprPtr OuterCol(int entry, const char* column);
    // Appends a result column with the expression's description.
    void Select(ExprPtr expr, const char* title = "");
    // A new subquery whose builder is *out; the query registers it.
    QuerySpec* Subquery(std::unique_ptr<QueryBuilder>* out);

  private:
    FIELD_VALUE* Column(int entry, const char* column, int element = -1);

    QuerySpec* q_;
    QueryBuilder* up_;
    struct Ref {
        int entry;
        std::string column;
        int element;
        FIELD_VALUE* fv;
    };
    std::vector<Ref> refs_;
};

// Nodes.
ExprPtr Int(int v);
ExprPtr Str(const char* text);
ExprPtr Null();
ExprPtr Param(int n);
ExprPtr Eq(ExprPtr l, ExprPtr r);
ExprPtr Gt(ExprPtr l, ExprPtr r);
ExprPtr Lt(ExprPtr l, ExprPtr r);
ExprPtr And(ExprPtr l, ExprPtr r);
ExprPtr Or(ExprPtr l, ExprPtr r);
ExprPtr Add(ExprPtr l, ExprPtr r);
ExprPtr Count(ExprPtr operand);
ExprPtr Sum(ExprPtr operand);
ExprPtr IsNull(ExprPtr operand);
ExprPtr Exists(QuerySpec* sub);
ExprPtr Scalar(QuerySpec* sub);

// Fetches every row of q and renders each as its column values joined by '|' (NULL as "-");
// the last status goes to *status (Q_NOTFOUND at a normal end).
std::vector<std::string> FetchAll(QuerySpec* q, int* status);

} // namespace query_test
