// Parsing report statements of about 1,000 and 100,000 tokens (scanning, rewriting and the
// grammar, with routines that do nothing): a long IN list and a long select list of titled
// columns. Time per token ("s/token") should not grow with the statement's length: the long
// statement's at most 1.5 times the short one's.

#include <benchmark/benchmark.h>

#include <string>

#include "report/mgmt/engine.h"
#include "report/mgmt/engine_state.h"
#include "report/mgmt/scansrc.h"
#include "report/odbc/session.h"
#include "report/parser/actions.h"
#include "report/parser/named_actions.h"
#include "report/parser/scanner.h"
#include "report_statements.h"

namespace {

class IdleActions : public rpt::NamedActions {
  public:
    int Call(const char*, const std::string&) override { return 0; }
    int sql_exec(const char*) override { return 0; }
};

void parse_statement(benchmark::State& state, const std::string& text) {
    rpt::DbSession session;
    rpt::qsession = &session;
    IdleActions actions;
    rpt::ReportActions* previous = rpt::report_set_actions(&actions);
    std::size_t tokens = 0;
    for (auto _ : state) {
        rpt::exec_string(text.data(), static_cast<int>(text.size()));
        if (rpt::parse_statement() != 0)
            state.SkipWithError("statement refused");
        tokens = rpt::scan_tokens().size();
        rpt::scan_pop_all();
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(tokens));
    state.counters["tokens"] = static_cast<double>(tokens);
    state.counters["s/token"] =
        benchmark::Counter(static_cast<double>(tokens),
                           benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    rpt::report_set_actions(previous);
    rpt::qsession = nullptr;
}

void BM_ParseInList(benchmark::State& state) {
    parse_statement(state, report_in_list(static_cast<int>(state.range(0))));
}
BENCHMARK(BM_ParseInList)->Arg(500)->Arg(50000);

void BM_ParseTitledSelect(benchmark::State& state) {
    parse_statement(state, report_titled_list(static_cast<int>(state.range(0))));
}
BENCHMARK(BM_ParseTitledSelect)->Arg(333)->Arg(33333);

} // namespace
