// QuerySpec: the compiled form of one SELECT. It answers the expression nodes' calls of the query
// they belong to (QueryHooks): the rows of a subquery, its correlation, the type of its first
// column, and the index-access candidates that predicates offer to the optimiser.
//
// A query runs as a nested loop over its FROM entries in join order, one access path per entry;
// Run starts it for an execution, Fetch delivers one result row at a time, Close abandons the
// result and leaves the query ready for another Run.
//
// Threads: a query belongs to one statement and is used by the thread that runs it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "common/gdebug.h"
#include "engine/query/query_items.h"
#include "engine/util/field_info.h"
#include "engine/util/panic.h"
#include "expr/field_value.h"
#include "expr/query_hooks.h"
#include "expr/values/val_entry.h"

class VAL_ENTRY;
class SQLStmt;
class TmpTable;
class EXPR_UNARY_CALC;
struct IdxHdl;
struct OptimKeyInfo;

// A temporary table of a pass. The deleter is given where the table is made (in the engine), so
// a query that never made one destroys without the temporary-table code linked in.
using QueryTmpPtr = std::unique_ptr<TmpTable, void (*)(TmpTable*)>;

// Final: the engine's own calls of the hooks need no dispatch.
class QuerySpec final : public QueryHooks {
  public:
    // flags
    static constexpr uint32_t kUnionSel = 1u << 0;
    static constexpr uint32_t kDistinct = 1u << 1;
    static constexpr uint32_t kCalcDist = 1u << 2;
    static constexpr uint32_t kAggFlag = 1u << 3;
    static constexpr uint32_t kEof = 1u << 4;
    static constexpr uint32_t kSingleRowPending = 1u << 5;
    static constexpr uint32_t kGroupStartPending = 1u << 6;
    static constexpr uint32_t kGroupEndPending = 1u << 7;

    QuerySpec() = default;
    QuerySpec(const QuerySpec&) = delete;
    QuerySpec& operator=(const QuerySpec&) = delete;
    // The outer columns a correlated subquery reads must no longer be linked from its trees; the
    // query gives back its hold on them.
    ~QuerySpec() override {
        gdebug_printf('K', 3, "QuerySpec::~QuerySpec %p", static_cast<void*>(this));
        for (FIELD_VALUE* fval : link_list) {
            if (fval->IsLinked())
                PANIC("!fval->IsLinked()");
            fval->ReleaseUnlinked();
        }
        link_list.clear();
        // The query's own trees go before its subqueries, whose columns they may reference.
        columns.clear();
        tables.clear();
        joins.clear();
        where.reset();
        having.reset();
        groups.clear();
        orders.clear();
        subqueries.clear();
        u_sel_next.reset();
        group_tmp.reset();
        order_tmp.reset();
        first_tmp.reset();
        u_order_tmp.reset();
        u_row_no.reset();
        u_values.clear();
    }

    // --- Building (the parser). ---

    // Appends a result column (the query takes it over).
    void AddColumn(std::unique_ptr<QueryColumn> column) {
        columns.push_back(std::move(column));
        col_cnt = static_cast<int>(columns.size());
    }
    // Inserts a result column before position index.
    void InsertColumn(int index, std::unique_ptr<QueryColumn> column);
    // Numbers the entry by its FROM position and appends it.
    void AddTable(std::unique_ptr<TableRef> table);
    void AddGroup(std::unique_ptr<GroupItem> item);
    void AddOrder(std::unique_ptr<OrderItem> item);
    // Registers a subquery of this query (one that stands in its clauses or its FROM list).
    void AddSubquery(std::unique_ptr<QuerySpec> query);

    // --- Execution (the statements and the subquery hooks). ---

    // Starts an execution with the statement's parameters (stmt may be null: the bound values
    // stay); 0, or -1 with q_status set.
    int Run(SQLStmt* stmt);
    int Execute2(SQLStmt* stmt);
    // 0 a row is ready; -1 with q_status Q_NOTFOUND at the end; -1 with another status.
    int Fetch();
    int Fetch2();
    // Abandons the result; the query stays ready for another Run.
    void Close();
    int GetNumResultRows() const { return number_result_rows; }

    // --- QueryHooks: the calls of the subquery and predicate nodes. ---

    int SubqueryFirst(VAL_ENTRY** out) override;
    int SubqueryNext(VAL_ENTRY** out) override;
    bool LinksUnchanged() override;
    int GetFirstColumnInfo(FieldInfo* info) override;
    bool IsCorrelated() const override;
    void AddOptimCandidate(const IdxHdl& occ, const OptimKeyInfo& key) override;

    // --- The passes over temporary tables (sorted, grouped, DISTINCT and UNION results). ---

    // Runs every segment of a UNION chain into the chain's table.
    int Execute(SQLStmt* stmt);
    // The next row of a UNION chain.
    int FetchUnion();
    // Create and ready group_tmp, order_tmp, u_order_tmp for this execution; 0 or a status.
    int SetupGrouping();
    int SetupOrderBy();
    int SetupUnion();
    // Points u_order_tmp's fields and key parts at the columns of segment seg (null: the chain's
    // own result values, which the sorted rows are loaded into).
    void BindUnionColumns(QuerySpec* seg);
    // The current value of result column i: the chain's own value of a sorted UNION, else the
    // column of the segment delivering (u_cur_seg) or of this query.
    VAL_ENTRY* ColumnResult(int i);
    // Reads the rows into the group table; the sort table.
    int GroupPass();
    // The group pass's rows after the first (r, its status): each into the group table, then the
    // waiting rows; 0 or -1.
    int GroupRows(int r, int* rows);
    // Once the group table is set up: whether its rows are read straight from the records the
    // lone path fetches (the path then stops loading the columns read so); DropRawGroup ends it.
    void PlanRawGroup();
    void DropRawGroup();
    int SortPass();
    // The next row of the sort table; of the group table (0, Q_NOTFOUND at the end, -1 or a
    // status on failure); the aggregate row over the distinct values of the group table.
    int FetchOrder();
    int FetchGroup();
    int FetchGroupDistinct();
    int FetchDistinctAggregate();

    // --- Steps of an execution. ---

    // Binds the parameters of this query's trees and readies them; 0 or -1.
    int InitExpr(SQLStmt* stmt);
    // InitExpr over this query, its subqueries and its later UNION segments.
    int InitExprTree(SQLStmt* stmt);
    // Readies every access path and starts the first entry in join order; 0 or a failure.
    int InitiateAccess();
    // 0 a row of the current entry, 1 the entry is exhausted, -1 failure.
    int GetVRow();
    // The next row combination: 0, Q_NOTFOUND at the end, or -1 / a status on failure.
    int NextRow();
    // The truth of the WHERE (HAVING) condition into *value: -1 NULL, 0 false, 1 true; the cached
    // value when there is one. 0, or -1 with q_status set.
    int WhereValue(int* value);
    int HavingValue(int* value);
    // Evaluates the own expressions of the ORDER BY items; 0 or -1.
    int EvalOrderExprs();
    // ResetCalc(final) over every tree of the query.
    void ResetCalcAll(bool final);

    // --- The data. ---

    uint32_t flags = 0;
    int fetch_trace = 0;
    int where_val = -1;
    int having_val = -1;
    // The result columns in select-list order; col_cnt is always their number.
    int col_cnt = 0;
    std::vector<std::unique_ptr<QueryColumn>> columns;
    bool all_direct = false; // every column's direct mark is set: the plain fetch evaluates none
    // Set by the consumer that writes every column from group_tmp's current record: FetchGroup
    // then leaves the record undecoded and the columns unevaluated (no HAVING, no order).
    bool group_direct = false;
    int table_cnt = 0;
    std::vector<std::unique_ptr<TableRef>> tables;
    // The ON condition of each outer join, with the FROM entry it brings in: it decides only
    // whether that entry's rows join, never which rows of the entries before it are kept.
    std::vector<JoinOn> joins;
    ExprPtr where;
    ExprPtr having;
    int group_cnt = 0;
    std::vector<std::unique_ptr<GroupItem>> groups;
    int order_cnt = 0;
    std::vector<std::unique_ptr<OrderItem>> orders;
    std::vector<int> access_order;        // FROM entry indexes in join order; empty until set
    std::vector<FIELD_VALUE*> field_list; // every column reference the paths load (not owned)
    std::vector<EXPR_UNARY_CALC*> calc_list;
    std::vector<FIELD_VALUE*> link_list; // outer columns a correlated subquery reads (held)
    std::vector<FIELD_VALUE*> corr_list; // this query's columns correlated subqueries read
    int cur_occ = 0;
    int number_result_rows = -1;
    QuerySpec* query_up = nullptr;
    int subquery_cnt = 0;
    std::vector<std::unique_ptr<QuerySpec>> subqueries;
    int u_seg_cnt = 0;
    QuerySpec* u_sel_up = nullptr;
    std::unique_ptr<QuerySpec> u_sel_next;
    QuerySpec* u_cur_seg = nullptr;
    int u_seg_no = 0;
    uint32_t u_all_f = 0;
    QueryTmpPtr group_tmp{nullptr, nullptr};
    QueryTmpPtr order_tmp{nullptr, nullptr};
    // DISTINCT ordered by values it does not show: each distinct row once, with the first of its
    // ORDER BY values in that order, before order_tmp sorts the rows by them.
    QueryTmpPtr first_tmp{nullptr, nullptr};
    QueryTmpPtr u_order_tmp{nullptr, nullptr};
    // The hidden row number that keeps the rows of segments after the chain's last UNION without
    // ALL apart in u_order_tmp (0 in the segments whose rows are made distinct together).
    std::unique_ptr<INT_VAL_ENTRY> u_row_no;
    // The result values of a sorted UNION chain, one per column.
    std::vector<ValPtr> u_values;

  private:
    bool Has(uint32_t f) const { return (flags & f) != 0; }
    void Set(uint32_t f) { flags |= f; }
    void Clear(uint32_t f) { flags &= ~f; }

    // The single FROM entry's subquery, or null.
    QuerySpec* FromSubquery() const;
    // Access path of the entry at join position pos.
    TableRef& EntryAt(int pos) {
        return *tables[static_cast<size_t>(access_order[static_cast<size_t>(pos)])];
    }
    // Serial paths for a query that no optimiser prepared.
    int SerialPaths();
    // Splits the WHERE into its conjuncts and gives each ON condition's conjuncts to its entry.
    void PlanConditions();
    // Whether the loaded conjuncts of the WHERE let the row through at an outer level.
    int OuterLevelTest(bool* pass);
    // The ON conjuncts of the entry at join position pos accept its row.
    int OnTest(int pos, bool* pass);
    // Marks the fields of an exhausted entry as not loaded.
    void UnloadEntry(const IdxHdl& occ);
    // NextRow of a query over one table without ON conditions: each row of its path that the
    // WHERE accepts, without the join levels.
    int NextLoneRow();
    int FetchAggregate();
    int FetchPlain();
    // The whole result is one group: 0 when HAVING keeps its row, else -1 (q_status Q_NOTFOUND
    // when it drops it).
    int HavingKeepsRow();
    // The next joined row of a pass: Q_NOTFOUND at once when a constant-false WHERE left the
    // paths unstarted.
    int PassRow();
    // The result columns and ORDER BY expressions of the aggregates over no rows.
    int EmptyAggregates();
    // The evaluated result columns and ORDER BY expressions go into order_tmp, made on the first
    // row; 0 or -1.
    int SortCurrentRow(bool first);
    // Once every row is in: first_tmp's rows, each distinct row once, into order_tmp; 0 or -1.
    int SortFirstRows();
    // group_tmp's current record back into the columns and aggregates; 0 or -1.
    int LoadGroupRecord();
    // The last segment of the chain joined by UNION without ALL, or null.
    QuerySpec* LastDistinctSegment();
    // The result columns of the current row; with take_row the row (or stored record) first goes
    // into every aggregate of the query, each once, before any column reads one: a column that
    // reads an aggregate only on some rows (one branch of IF, IFNULL's second argument, the right
    // side of AND or OR) must not leave those rows out of it. 0 or -1 (q_status set).
    int EvalColumns(bool take_row);
    void CloseOne();

    std::vector<EXPR*> where_conj_;         // the AND-conjuncts of where (not owned)
    std::vector<EXPR*> where_ands_;         // the AND nodes of where joining them (not owned)
    std::vector<std::vector<EXPR*>> on_at_; // per join position: its ON conjuncts (not owned)
    bool lone_path_ = false;                // NextLoneRow serves this execution (InitiateAccess)
    bool raw_group_ = false;                // the group pass reads its rows from the records
};
