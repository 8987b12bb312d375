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

namespace {

// About 2 tokens per list element.
std::string in_list(int elements) {
    std::string text = "SELECT a FROM t WHERE a IN (0";
    for (int i = 1; i < elements; ++i) {
        text += ',';
        text += std::to_string(i);
    }
    return text + ");";
}

// About 3 tokens per column (name, title, comma) plus the AS the scanner inserts.
std::string titled_list(int columns) {
    std::string text = "SELECT c0 'T0'";
    for (int i = 1; i < columns; ++i) {
        std::string n = std::to_string(i);
        text += ", c";
        text += n;
        text += " 'T";
        text += n;
        text += '\'';
    }
    return text + " FROM t ORDER BY c1;";
}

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
    scan_statement(state, in_list(static_cast<int>(state.range(0))));
}
BENCHMARK(BM_ScanInList)->Arg(500)->Arg(50000);

void BM_ScanTitledSelect(benchmark::State& state) {
    scan_statement(state, titled_list(static_cast<int>(state.range(0))));
}
BENCHMARK(BM_ScanTitledSelect)->Arg(333)->Arg(33333);

} // namespace
