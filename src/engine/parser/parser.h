// Parser: the process-wide state behind the grammar's actions. It keeps the expression stack
// (nodes in postfix order, operands before their operator), the name parts and counters the
// grammar fills in, the query being built with its column references, and one saved state per
// open subquery. The expression actions only build: column references stay unresolved until the
// query is resolved, and the statement is assembled by the statement actions.
//
// Every action answers 0 or the Q_* status it set through qerr together with the info text.
//
// Threads: one parse at a time per process; the state is process-wide and unguarded.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

#include "engine/mgmt/field_def.h"
#include "engine/mgmt/sql_stmt.h"
#include "engine/mgmt/view.h"
#include "engine/parser/parse_actions.h"
#include "engine/query/query_spec.h"
#include "expr/expr.h"

class FIELD_VALUE;
class EXPR_UNARY_CALC;

// The four parts of a table or column name; an absent part is the empty string.
struct NameParts {
    std::string qualifier;
    std::string owner;
    std::string table;
    std::string column;
};

// Where a column reference stands.
enum ColumnRefKind : int {
    COLREF_EXPR = 1,  // inside an expression
    COLREF_GROUP = 2, // a GROUP BY column
    COLREF_ORDER = 3, // an ORDER BY column
};

// The field of a FROM entry that a reference names only by the table text of an aliased entry:
// the reference binds to it only when no query from its own outward knows an entry by that name.
struct AliasedTableMatch {
    int occ = -1; // the entry's FROM position; -1: none
    FieldHdl fh;
    FieldInfo info;
    // Or a view column that shows no single field: the view entry's FROM position and the
    // column's number in the view; -1: none.
    int view_at = -1;
    int view_column = -1;
    bool Any() const { return occ >= 0 || view_column >= 0; }
};

// A column reference of the current query, kept for resolution.
struct ColumnRef {
    NameParts name;
    FIELD_VALUE* node = nullptr; // the node that refers to the column (not owned), or none
    int kind = COLREF_EXPR;
    // Kind 1: the query's select-list column count when the reference was read; kinds 2 and 3:
    // the position of the GROUP BY or ORDER BY entry.
    int index = 0;
    AliasedTableMatch aliased; // set by ResolveRef in a subquery
};

// A column reference that its own query does not resolve, for the enclosing queries.
struct DelayedRef {
    QuerySpec* query = nullptr; // the query in which the reference stands (not owned)
    NameParts name;
    FIELD_VALUE* node = nullptr; // not owned
    AliasedTableMatch aliased;   // its own query's entry it binds to when no enclosing one does
};

// How deep the expressions of one query level go: its own trees (the deepest so far), and the
// deepest of its subqueries, each counted with the subqueries inside it. A walk that goes from a
// tree into a subquery's trees stacks both, so their sum is what the statement-wide depth bound
// applies to.
struct ExprDepth {
    int own = 0;
    int sub = 0;
    int Total() const { return own + sub; }
};

// What an open subquery saved of the query around it.
struct SavedState {
    uint32_t flags = 0; // bits 0 to 6 of state_flags
    std::unique_ptr<QuerySpec> spec;
    std::vector<ColumnRef> col_refs;
    ExprStack exprs;
    ExprDepth depth;
};

// A view entry of a query as it was before the view's tables replaced it: the subqueries' outward
// references, bound once every query is resolved, still find the view's names through it.
struct SplicedView {
    QuerySpec* query = nullptr; // not owned
    std::unique_ptr<TableRef> entry;
};

// UPDATE's SET item: the column name and the 0-based query column that holds its value.
struct SetColumn {
    std::string name;
    int index = -1;
};

// INSERT: the table, its named columns and the values.
struct InsertDef {
    NameParts table;
    std::vector<std::string> columns;
    std::vector<ExprPtr> values;
};

class Parser : public ParseActions {
  public:
    Parser();
    ~Parser() override;

    // --- Statement and clause actions. ---
    int Reset() override;
    void ReleaseFailed() override { Clear(); }
    int Select() override;
    int Delete() override;
    int Insert() override;
    int Update() override;
    int CreateView() override;
    int DropView() override;
    int Field() override;
    int BeginWork() override;
    int CommitWork() override;
    int RollbackWork() override;
    int Sorry(const char* message) override;
    int PendingStatus() override;
    std::unique_ptr<SQLStmt> TakeStatement() override;
    int SetDistinct() override;
    int AddStar(bool with_table) override;
    int AddSelectColumn(const char* title) override;
    int SelectUnion(int all) override;
    int SetLimit(int n) override;
    int AddTable() override;
    int SetCorrelationName(const char* name) override;
    int AddDerivedTable() override;
    void StartOuterJoin() override;
    int AddJoinCondition() override;
    void EndOuterJoin() override;
    int SetWhere() override;
    int AddGroupByNumber(int n) override;
    int AddGroupByColumn() override;
    int SetHaving() override;
    int AddOrderByNumber(int n) override;
    int AddOrderByColumn() override;
    int SetDescending() override;
    int SetInsertTable() override;
    int AddInsertColumn(const char* name) override;
    int AddInsertValue() override;
    int StartSetItem(const char* name) override;
    int SetViewName() override;
    int AddViewColumn(const char* name) override;
    int SetFieldColumn() override;
    int SetFieldAlias(const char* alias) override;
    int SetFieldLength(int n) override;
    int SetFieldPrecision(int precision, int scale) override;
    int SetDateFormat(const char* format, int base) override;
    int SetTimeFormat(const char* format) override;
    int SetFieldType(int keyword) override;
    int SetFieldHeading(const char* heading) override;

    // --- Expression actions. ---
    int StartSubquery() override;
    int EndSubquery() override;
    int AddSubqueryValue() override;
    int SetTableName(const char* table, const char* owner, const char* qualifier) override;
    int AddLogicalOperator(int op) override;
    int AddNot() override;
    int SetNotFlag() override;
    int AddComparisonOperator(int op) override;
    int AddBetween() override;
    int AddSetComparison(int op, int quantifier) override;
    int AddExists() override;
    int SetEscape(const char* text) override;
    int AddLike() override;
    int AddIsNull() override;
    int AddFtsMatches(const char* text) override;
    int AddFtsMatchesParam(int n) override;
    int AddBinaryOperator(int op) override;
    int SetUnaryMinusFlag(int minus) override;
    int ApplyUnarySign() override;
    int SetColumnName(const char* column, const char* table, const char* owner,
                      const char* qualifier) override;
    int AddColumnValue() override;
    int BeginAggregateExpr() override;
    int AddCountStar() override;
    int AddCount(bool distinct) override;
    int AddAggregateFunction(int fn, bool distinct) override;
    int AddScalarFunction(int fn) override;
    int SetCastType(int code) override;
    int SetCastLength(int n) override;
    int SetCastPrecision(int precision, int scale) override;
    int AddString(const char* text) override;
    int AddInteger(int n) override;
    int AddDouble(double x) override;
    int AddNull() override;
    int AddUser() override;
    int AddParam(int n) override;
    int AddDateTimeLiteral(const char* kind, const char* text) override;

    // Appends node to the expression stack (taking it over) and traces its type. 0, or Q_INVSTMT
    // once the statement holds more than SQL_MAX_NODES nodes (the node is kept all the same, to
    // be freed with the rest).
    int PushExpr(ExprPtr node);
    // A copy of a view's tree of this size is about to join the statement, its root at level + 1 of
    // the tree it goes into (level 0: a tree of its own). Refuses it, before anything is copied,
    // when the statement's nodes or the query level's depth would pass their bounds; else counts
    // it. Status.
    int TakeViewTree(const ExprSize& size, int level);
    // Builds the expression stack into one tree for the clause action named action. Refuses a tree
    // whose depth, added to the deepest subquery of its query level, passes SQL_MAX_DEPTH. Status.
    int BuildClauseTree(const char* action, ExprPtr* out);
    // Empties every field, freeing what a failed parse left.
    void Clear();

    // --- The state, in this order (state_flags, arg_count and arg_count_stack in the base). ---
    int escape_char = 0; // the ESCAPE character of the next LIKE; 0 none
    int max_param = 0;   // the highest parameter number of the statement
    ExprStack expr_list;
    std::vector<int> unaryOp_stack; // per pending sign: 0 '+', 1 '-'
    std::string name_qualifier;
    std::string name_owner;
    std::string name_table;
    std::string name_column;
    int cast_type = 0;
    int cast_length = 0;
    int cast_scale = 0;
    int limit = 0; // 0: none
    std::vector<SavedState> save_state;
    std::unique_ptr<SQLStmt> stmt;
    std::unique_ptr<QuerySpec> cur_spec;
    ViewRef view_def;      // CREATE VIEW: name parts, column names, then the query
    FieldDefRef field_def; // FIELD: the column's new description
    std::vector<SetColumn> set_list;
    std::vector<ColumnRef> col_ref_list;
    std::vector<DelayedRef> corr_ref_list;
    // The subquery closed last and not yet consumed (kept by the subquery list of its query).
    QuerySpec* last_subquery = nullptr;
    std::unique_ptr<InsertDef> insert_spec;

    // The UNION chains being built, outermost first: the first segment of each, owned here until
    // the chain's query is taken (later segments hang off it through u_sel_next).
    std::vector<std::unique_ptr<QuerySpec>> union_heads;
    // The views this statement's queries expand, for the statement to hold (emptied last by a
    // reset, after the queries that share their parts).
    std::vector<ViewRef> used_views;
    std::vector<SplicedView> spliced_views;

    // --- Resolution. ---

    // Resolves spec's FROM entries, '*' items and column references (star_mode 1: the
    // record-number column never joins a '*' expansion); a later UNION segment that resolves is
    // linked into its chain and given up by cur_spec. Status.
    virtual int ResolveSelect(QuerySpec* spec, int star_mode);
    int ResolveTableList(QuerySpec* q);
    int ExpandSelList(QuerySpec* q, int star_mode);
    int ResolveSelList(QuerySpec* q);
    // Binds the references that no query resolved to the enclosing queries.
    int ResolveCorrList();
    // Binds delayed reference d to the nearest enclosing query's field it names (strict: an
    // aliased entry only by its alias), or to a copy of a view column that shows no single field
    // of a view entry it names; *bound tells whether one did. Status.
    int BindOutward(DelayedRef& d, bool strict, bool* bound);
    // Makes node, a column of query up, one that query from (inside up) reads from up's row.
    static void LinkOutward(FIELD_VALUE* node, QuerySpec* from, QuerySpec* up);
    // Finishes q's subqueries and UNION segments, checks it and its chain.
    int FinishQuery(QuerySpec* q);
    int CheckQuery(QuerySpec* q);
    int CheckUnion(QuerySpec* s);
    // Resolves cur_spec and moves its query (the first segment of its chain) into *slot, then
    // binds the delayed references and finishes the query. Status.
    int FinishSelect(std::unique_ptr<QuerySpec>* slot, int star_mode);
    // Takes the query just resolved out of the parser: the head of its UNION chain, or cur_spec.
    std::unique_ptr<QuerySpec> TakeQuery();

  protected:
    // The NOT flag of the next predicate, cleared.
    bool TakeNotFlag();
    // Takes last_subquery over for a node, refusing one of other than one column.
    int TakeSingleColumnSubquery(QuerySpec** out);
    // The closing steps shared by the aggregate actions; node is the aggregate to push, after an
    // Int 0 as its counted argument for COUNT(*).
    int FinishAggregate(std::unique_ptr<EXPR_UNARY_CALC> node, bool distinct, bool count_star);
    // A parameter placeholder n; raises max_param.
    ValPtr NewParam(int n);

    // Makes fv column n of FROM subquery entry t: a stored column that takes the value the
    // subquery delivers for each of its rows (FIELD_VALUE::ReadFrom). Each use after the column's
    // first counts the column's tree into the statement's nodes (as a copy of a view column
    // does); a use that passes SQL_MAX_NODES is refused. Status.
    int ReadDerivedColumn(const TableRef& t, int n, FIELD_VALUE* fv);
    // Binds one column reference of q (a select-list node, or a GROUP BY / ORDER BY entry);
    // *bound tells whether some FROM entry took it. A reference in a subquery that names an
    // aliased entry by its table text alone stays unbound, with that entry in ref.aliased, for
    // ResolveCorrList to decide. Status.
    int ResolveRef(QuerySpec* q, ColumnRef& ref, bool* bound);
    // Appends the record-number column as the query's last select column (DELETE, UPDATE).
    int AddRowidColumn();
    // The query of DELETE or UPDATE (verb) into *slot: resolved, finished, and over exactly one
    // table.
    int FinishOneTableQuery(std::unique_ptr<QuerySpec>* slot, const char* verb);
    // Fails with "Unable to resolve " and the reference's table text and name.
    int Unresolved(const NameParts& name);
    // Binds ref to a stored field of FROM position occ: a select-list node directly, a GROUP BY
    // or ORDER BY entry to the select column that shows the field, else to a link of its own.
    void BindRefToField(QuerySpec* q, ColumnRef& ref, const FieldHdl& fh, const FieldInfo& info, int occ);

    // --- Views (parser_views.cpp, parser_refs.cpp). ---

    // FROM entry t at position pos names view: records it and where its tables will go; *running
    // is the query's table count once the views met so far are spliced. Status.
    int BindViewEntry(TableRef* t, const ViewRef& view, int pos, int* running);
    // Inserts a column per column of view entry t at *at onwards (advanced). Status.
    int ExpandView(QuerySpec* q, const TableRef& t, int* at);
    // Binds ref to a column of view entry t when it names one; *bound as ResolveRef. Status.
    int ResolveViewRef(QuerySpec* q, const TableRef& t, ColumnRef& ref, bool* bound);
    // node becomes a copy of view column i of view entry t, its fields at t's positions. Status.
    static int ReadViewColumn(const TableRef& t, int i, FIELD_VALUE* node);
    // Replaces every view entry of q by the view's tables and adds the view's conditions. Status.
    int SpliceViews(QuerySpec* q);

  private:
    // Refuses the statement when the open query level's depth passes SQL_MAX_DEPTH. Status.
    int CheckDepth();
    // Refuses the statement when it holds more than SQL_MAX_NODES nodes. Status.
    int CheckNodes();
    // Measures the trees of the view CREATE VIEW finished, for the queries that will copy them.
    void MeasureView(View* view);

    int pending_status_ = 0;
    int64_t node_count_ = 0; // expression nodes made for this statement, view copies included
    ExprDepth depth_;        // of the query level being built
    // The FROM subquery columns (their trees) that some reference of this statement reads already.
    std::unordered_set<const EXPR*> derived_read_;
    // FIELD: whether the statement gave a date or time storage format before its type.
    bool field_date_given_ = false;
    bool field_time_given_ = false; // an outer-join refusal that did not stop the parse
};

// The one parser of the process.
Parser& parser_instance();
