// The subquery nodes of an expression: the scalar subquery (the first column of the first row),
// EXISTS, and the set test that compares a tested value with every value of the subquery's one
// column under = ANY (IN), <> ANY, < ANY ... >= ALL.
//
// A node never owns its subquery: the query specification belongs to the enclosing statement,
// and the node reaches its rows through its QueryHooks. An uncorrelated subquery runs once
// per execution (the scalar and EXISTS nodes keep their answer, the set test keeps the distinct
// values in a ValueCache); a correlated one runs at every evaluation. The set test answers in
// three-valued logic: a comparison with a NULL on either side is unknown.
//
// Threads: as every node, one thread per tree.
#pragma once

#include <memory>

#include "expr/expr.h"
#include "expr/values/value_cache.h"

class EXPR_QUERY : public EXPR {
  public:
    explicit EXPR_QUERY(QueryHooks* query = nullptr) : EXPR_QUERY(Expr_QUERY, query) {}
    ~EXPR_QUERY() override;

    ValPtr* ResultAddr() override;
    bool AcceptsResultType() override;
    int Copy(ExprPtr* out, uint32_t mode) override;
    void Reset(ParamSource* params) override;
    int Eval() override;
    VAL_ENTRY* Result() override;
    // The subquery's first column type.
    int DeriveInfo(FieldInfo* info) override;
    bool IsConstExpr() override;
    bool IsResultConst() override;
    bool IsCorrelated() override;
    EXPR* BuildExprItem(ExprStack& stack) override;
    void Dump(char* buffer, int* length) override;

    QueryHooks* qry = nullptr;     // the subquery (not owned)
    bool valid = false;            // the result is current and need not be computed again
    bool result_allocated = false; // the node owns result (always so once it has one)

  protected:
    EXPR_QUERY(uint16_t code, QueryHooks* query) : EXPR(code), qry(query) {}

    // The subquery; panic "qry" without one.
    QueryHooks& Query();
    // Whether the subquery lacks a column of the enclosing query for the current row; then the
    // node is not valid and the caller answers NULL.
    bool LinksMissing();
    // The NULL answer of the EXISTS and set nodes: an owned NULL Int.
    int NullIntAnswer();
    // An owned Int answer, negated under NOT (a NULL answer stays NULL).
    int IntAnswer(bool answer, bool negate);
    // Whether the answer of an earlier evaluation stands (its result must exist).
    bool AnswerKept();
    // Runs the subquery from its start, marking the node valid when it is not correlated, and
    // gives the first row's value in *first; a failure other than Q_NOTFOUND clears valid.
    int RunFirst(VAL_ENTRY** first);
    // The next row's value of the subquery that RunFirst opened.
    int RunNext(VAL_ENTRY** next);
    // Panics unless an existing result is an owned Int.
    void CheckIntResult();

  private:
    // The scalar NULL answer: an owned NULL of the forced type, else of the first column type.
    int NullScalar();
};

class EXPR_QUERY_EXISTS : public EXPR_QUERY {
  public:
    explicit EXPR_QUERY_EXISTS(QueryHooks* query = nullptr) : EXPR_QUERY_EXISTS(Expr_QUERY_EXISTS, query) {}

    int Copy(ExprPtr* out, uint32_t mode) override;
    int Eval() override;
    // Int.
    int DeriveInfo(FieldInfo* info) override;
    EXPR* BuildExprItem(ExprStack& stack) override;
    // NOT EXISTS: takes the NOT's place with not_flag flipped.
    EXPR* Negate(ExprStack& stack, EXPR* not_node) override;
    void Dump(char* buffer, int* length) override;

    bool not_flag = false;

  protected:
    EXPR_QUERY_EXISTS(uint16_t code, QueryHooks* query) : EXPR_QUERY(code, query) {}
};

// cmp_type: 1 "<", 2 "<=", 3 "=", 4 "<>", 5 ">=", 6 ">".
class EXPR_QUERY_SET : public EXPR_QUERY_EXISTS {
  public:
    explicit EXPR_QUERY_SET(QueryHooks* query = nullptr) : EXPR_QUERY_EXISTS(Expr_QUERY_SET, query) {}
    ~EXPR_QUERY_SET() override;

    int Copy(ExprPtr* out, uint32_t mode) override;
    void Reset(ParamSource* params) override;
    int Eval() override;
    // Int. The tested value and the subquery's column must compare as = would compare them (a
    // string literal meeting a number or a date is converted first); the pair's common type is
    // the type the cache holds.
    int DeriveInfo(FieldInfo* info) override;
    bool IsConstExpr() override;
    // The tested expression, which must be there; the subquery is no operand of the walks.
    int32_t ChildCount() override { return 1; }
    EXPR* Child(int32_t idx) override;
    // The tested expression's own answers: a null occ is not "any" here, and a full-text
    // condition under the set test is collected in the caller's context.
    bool RefersToOcc(const IdxHdl* occ) override;
    bool SetupFtsList(FtsList& list, FtsSetupState* state) override;
    ExprPtr Rewrite(EXPR* parent) override;
    // Offers column = ANY (uncorrelated subquery) with op Expr_QUERY_SET and the node as value.
    bool Optimize(QueryHooks* query, IdxHdl occ) override;
    // The tested expression's answer.
    bool GetKeyInfo(OptimKeyInfo* key, IdxHdl occ) override;
    EXPR* BuildExprItem(ExprStack& stack) override;
    void Dump(char* buffer, int* length) override;

    // The IN access's values, read before any row is tested: an uncorrelated subquery runs once
    // per execution into the cache (a kept cache serves again). Rows are still compared with the
    // cache, since a keyed path may deliver more rows than the set names (case-insensitive or
    // shortened keys, a floored bound).
    int LoadAccessValues();
    // The number of distinct non-NULL values cached, 0 without a cache.
    int CachedValueCount();
    // Sequential reading of the cached values: n = 0 restarts, any other n must follow the last
    // one read. The value is the cache's one result value, overwritten by the next call.
    VAL_ENTRY* GetCachedValue(int n);

    // The text of cmp_type, "?" outside 1..6.
    static const char* CmpText(int cmp_type);

    ExprPtr expr;                      // the tested expression
    std::unique_ptr<ValueCache> cache; // the subquery's distinct non-NULL values, or null
    int32_t cmp_type = 3;              // the comparison
    bool all_flag = false;             // ALL, else ANY
    bool opt_flag = false;             // an IN access reads the cache (LoadAccessValues)
    uint32_t val_offset = 0;           // GetCachedValue's read position
    uint32_t val_last_index = 0;       // the index GetCachedValue read last

  private:
    // Evaluates the tested expression; *x its value with a placeholder resolved.
    int TestedValue(VAL_ENTRY** x);
    // Runs the subquery once, keeping its values in a new cache; answers true only when it had
    // rows (an opt_flag answer needs nothing more).
    int FillCache(VAL_ENTRY* x, bool* had_rows);
    // Adds one row value to the cache in the cache's type.
    int CacheValue(VAL_ENTRY* v, VAL_ENTRY* x);
    // The answer of x against the cached values (0 false, 1 true, -1 unknown).
    int CachedAnswer(VAL_ENTRY* x, int* answer);
    // Runs a correlated subquery and compares x with its rows until the answer is decided.
    int WalkRows(VAL_ENTRY* x, int* answer);
    void DropCache();

    FieldType common_type_ = FldType_Invalid; // from DeriveInfo: the pair's common type
    FieldType cache_type_ = FldType_Invalid;  // the type of the cached values
    bool cache_null_ = false;                 // the subquery gave a NULL (not cached)
    bool cache_nan_ = false;                  // a cached Double is NaN (equal to everything)
    ValPtr scratch_;                          // a value converted to the cache's type
};
