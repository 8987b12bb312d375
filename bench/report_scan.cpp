// Scanning report statements of about 1,000 and 100,000 tokens: a long IN list and a long
// select list of titled columns (which the scanner rewrites with AS and maps). Time per token
// should not grow with the statement's length.

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "report/mgmt/engine_state.h"
#include "report/mgmt/scansrc.h"
#include "report/odbc/session.h"
#include "report/parser/scanner.h"
#include "report_statements.h"

namespace {

void scan_statement(benchmark::State& state, const std::string& text) {
    rpt::DbSession session;
    rpt::qsession = &session;
    std::size_t tokens = 0;
    for (auto _ : state) {
        rpt::ScanSource::PushString(std::make_unique<rpt::ScanSource>(), text.data(),
                                    static_cast<int>(text.size()));
        if (rpt::scanner(0) != 0)
            state.SkipWithError("statement refused");
        tokens = rpt::scan_tokens().size();
        rpt::scan_pop_all();
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(tokens));
    state.counters["tokens"] = static_cast<double>(tokens);
    rpt::qsession = nullptr;
}

void BM_ScanInList(benchmark::State& state) {
    scan_statement(state, report_in_list(static_cast<int>(state.range(0))));
}
BENCHMARK(BM_ScanInList)->Arg(500)->Arg(50000);

void BM_ScanTitledSelect(benchmark::State& state) {
    scan_statement(state, report_titled_list(static_cast<int>(state.range(0))));
}
BENCHMARK(BM_ScanTitledSelect)->Arg(333)->Arg(33333);

} // namespace
