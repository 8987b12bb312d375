// Scanning and parsing a statement with idle actions: about 1,000 tokens and about 100,000 tokens
// (a long IN list). The time per token should not grow with the length of the text.
#include <benchmark/benchmark.h>

#include <string>

#include "engine/mgmt/sql_stmt.h"
#include "engine/parser/parse_actions.h"
#include "engine/parser/parse_entry.h"
#include "engine/parser/scanner.h"
#include "engine/util/nls_ctype.h"
#include "engine/util/qstatus.h"

namespace {

// Actions that build nothing, so only the scanner and the parser are measured.
class IdleActions : public ParseActions {
  public:
    // Every int override answers 0, ignores its arguments and keeps no state, so one object can
    // serve any number of parses without being cleared in between. The override keyword turns a
    // changed signature in ParseActions into a compile error here.
    int Reset() override { return 0; }
    int Select() override { return 0; }
    int Delete() override { return 0; }
    int Insert() override { return 0; }
    int Update() override { return 0; }
    int CreateView() override { return 0; }
    int DropView() override { return 0; }
    int Field() override { return 0; }
    int BeginWork() override { return 0; }
    int CommitWork() override { return 0; }
    int RollbackWork() override { return 0; }
    int Sorry(const char*) override { return 0; }
    int PendingStatus() override { return 0; }
    // No statement is built, so there is nothing to hand over and the returned pointer is empty.
    // The benchmark judges a parse by the return value of qparse alone.
    std::unique_ptr<SQLStmt> TakeStatement() override { return nullptr; }
    int SetDistinct() override { return 0; }
    int AddStar(bool) override { return 0; }
    int AddSelectColumn(const char*) override { return 0; }
    int StartSubquery() override { return 0; }
    int EndSubquery() override { return 0; }
    int AddSubqueryValue() override { return 0; }
    int SelectUnion(int) override { return 0; }
    int SetLimit(int) override { return 0; }
    int SetTableName(const char*, const char*, const char*) override { return 0; }
    int AddTable() override { return 0; }
    int SetCorrelationName(const char*) override { return 0; }
    int AddDerivedTable() override { return 0; }
    void StartOuterJoin() override {}
    int AddJoinCondition() override { return 0; }
    void EndOuterJoin() override {}
    int SetWhere() override { return 0; }
    int AddGroupByNumber(int) override { return 0; }
    int AddGroupByColumn() override { return 0; }
    int SetHaving() override { return 0; }
    int AddOrderByNumber(int) override { return 0; }
    int AddOrderByColumn() override { return 0; }
    int SetDescending() override { return 0; }
    int SetInsertTable() override { return 0; }
    int AddInsertColumn(const char*) override { return 0; }
    int AddInsertValue() override { return 0; }
    int StartSetItem(const char*) override { return 0; }
    int SetViewName() override { return 0; }
    int AddViewColumn(const char*) override { return 0; }
    int SetFieldColumn() override { return 0; }
    int SetFieldAlias(const char*) override { return 0; }
    int SetFieldLength(int) override { return 0; }
    int SetFieldPrecision(int, int) override { return 0; }
    int SetDateFormat(const char*, int) override { return 0; }
    int SetTimeFormat(const char*) override { return 0; }
    int SetFieldType(int) override { return 0; }
    int SetFieldHeading(const char*) override { return 0; }
    int AddLogicalOperator(int) override { return 0; }
    int AddNot() override { return 0; }
    int SetNotFlag() override { return 0; }
    int AddComparisonOperator(int) override { return 0; }
    int AddBetween() override { return 0; }
    int AddSetComparison(int, int) override { return 0; }
    int AddExists() override { return 0; }
    int SetEscape(const char*) override { return 0; }
    int AddLike() override { return 0; }
    int AddIsNull() override { return 0; }
    int AddFtsMatches(const char*) override { return 0; }
    int AddFtsMatchesParam(int) override { return 0; }
    int AddBinaryOperator(int) override { return 0; }
    int SetUnaryMinusFlag(int) override { return 0; }
    int ApplyUnarySign() override { return 0; }
    int SetColumnName(const char*, const char*, const char*, const char*) override { return 0; }
    int AddColumnValue() override { return 0; }
    int BeginAggregateExpr() override { return 0; }
    int AddCountStar() override { return 0; }
    int AddCount(bool) override { return 0; }
    int AddAggregateFunction(int, bool) override { return 0; }
    int AddScalarFunction(int) override { return 0; }
    int SetCastType(int) override { return 0; }
    int SetCastLength(int) override { return 0; }
    int SetCastPrecision(int, int) override { return 0; }
    int AddString(const char*) override { return 0; }
    int AddInteger(int) override { return 0; }
    int AddDouble(double) override { return 0; }
    int AddNull() override { return 0; }
    int AddUser() override { return 0; }
    int AddParam(int) override { return 0; }
    int AddDateTimeLiteral(const char*, const char*) override { return 0; }
};

// SELECT a, b FROM t WHERE x IN (1, 'two', 3, ...): 4 tokens per three list values.
std::string in_list_statement(int tokens) {
    // The first value is written here without a comma, so each later value can bring its own comma
    // in front and the list never ends in one.
    std::string s = "SELECT a, b FROM t WHERE x IN (1";
    // n only bounds the loop below. The token count that the benchmark reports is read from the
    // scanner after parsing.
    int n = 9;
    // Each round appends a comma and one value, hence the step of two. For 1,000 the loop runs 496
    // times, taking n from 9 to 1,001, which gives a list of 497 values with the first one.
    for (int i = 0; n < tokens; ++i, n += 2)
        s += i % 2 == 0 ? ", 'two'" : ", 3";
    return s + ")";
}

// The same text is parsed again in each iteration. The text and the actions are set up before the
// loop, so their cost stays out of the measured time.
void BM_ParseStatement(benchmark::State& state) {
    nls_set_charset("ISO8859-1");
    IdleActions idle;
    // The parser keeps a pointer to a local object from here on, so the previous actions are
    // remembered and must be put back before this function returns.
    ParseActions* previous = parser_set_actions(&idle);
    const std::string text = in_list_statement(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        // A nonzero result is a failure, reported with the text in q_info. Leaving by break rather
        // than return lets the code after the loop restore the previous actions.
        if (qparse(text.c_str()) != 0) {
            state.SkipWithError(q_info);
            break;
        }
    }
    // The token list is that of the last parse. As each iteration scans the same text, this one
    // count holds for all of them.
    const double tokens = static_cast<double>(scan_token_list().size());
    state.counters["tokens"] = tokens;
    // The rate divides all tokens by the measured time, and the inversion turns that into seconds
    // per token. For example, 1,000 tokens over 500 iterations in 0.05 s give 500,000 tokens and
    // 100 ns for each.
    state.counters["per_token"] =
        benchmark::Counter(tokens * static_cast<double>(state.iterations()),
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    parser_set_actions(previous);
}

} // namespace

// The time shown per iteration grows with the statement, so per_token is the figure to compare
// between the two sizes.
BENCHMARK(BM_ParseStatement)->Arg(1000)->Arg(100000)->Unit(benchmark::kMicrosecond);
