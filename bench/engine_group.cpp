// The group pass of a grouping TmpTable (GroupRecord with COUNT(*) and SUM(v), rows taken ahead
// as the engine's pass takes them, then every group
// read back) against std::unordered_map computing the same, over 10M rows with 1,000, 100,000
// and 1,000,000 groups (the last spills its key and data files). Counters: table_rows_per_s,
// map_rows_per_s, ratio (table time / map time) and peak_bytes, the highest memory the
// temporary-table modules held. One iteration each; run in a Release build.
#include <benchmark/benchmark.h>

#include <chrono>
#include <unordered_map>
#include <vector>

#include "engine/query/tmp_table.h"
#include "engine/util/qstatus.h"
#include "expr/aggregates/expr_calc.h"
#include "expr/values/val_setup.h"
#include "tmp_rows.h"

namespace {

using Clock = std::chrono::steady_clock;

double seconds_since(Clock::time_point t0) {
    return std::chrono::duration<double>(Clock::now() - t0).count();
}

struct Row {
    int32_t k;
    int32_t v;
};

std::vector<Row> rows_of(uint64_t n, uint64_t groups) {
    std::vector<Row> rows(n);
    uint64_t x = 88172645463325252ull;
    for (uint64_t i = 0; i < n; i++) {
        x ^= x << 13;
        x ^= x >> 7;
        x ^= x << 17;
        rows[i] = {static_cast<int32_t>(x % groups), static_cast<int32_t>(i % 100)};
    }
    return rows;
}

// Sum over the groups of count * 7 + sum, from the map.
double map_pass(const std::vector<Row>& rows, int64_t* check) {
    auto t0 = Clock::now();
    std::unordered_map<int32_t, std::pair<int64_t, int64_t>> groups;
    for (const Row& r : rows) {
        auto& g = groups[r.k];
        g.first += 1;
        g.second += r.v;
    }
    int64_t total = 0;
    for (const auto& [k, g] : groups)
        total += g.first * 7 + g.second;
    *check = total;
    return seconds_since(t0);
}

// The same through a grouping table; negative on failure.
double table_pass(const std::vector<Row>& rows, int64_t* check) {
    auto k = tmp_bench_column(FldType_Int);
    TmpBenchColumn* v = tmp_bench_column(FldType_Int).release();
    auto* sum = new EXPR_CALC_SUM();
    sum->expr.reset(v);
    ExprPtr sum_owner(sum);
    auto* count = new EXPR_CALC_COUNT();
    ExprPtr count_owner(count);
    ValPtr zero;
    SetupINT_VAL(&zero, 0);
    count->expr = std::move(zero);
    std::vector<EXPR_UNARY_CALC*> aggs = {count, sum};
    uint8_t field[5] = {Expr_NOT_NULL};
    tmp_bench_load(k.get(), field, 4);
    tmp_bench_load(v, field, 4);
    for (EXPR_UNARY_CALC* a : aggs) {
        a->Reset(nullptr);
        FieldInfo info;
        if (a->Info(&info) != 0)
            return -1;
    }
    auto t0 = Clock::now();
    TmpTable t;
    t.AddDataField(k.get());
    t.SetupExprList(&aggs);
    t.AddKeyPart(k.get(), 0);
    if (t.GroupInit(0) != 0)
        return -1;
    for (const Row& r : rows) {
        std::memcpy(field + 1, &r.k, 4);
        tmp_bench_load(k.get(), field, 4);
        std::memcpy(field + 1, &r.v, 4);
        tmp_bench_load(v, field, 4);
        if (t.GroupRecord(true) != 0)
            return -1;
    }
    if (t.GroupFlush() != 0)
        return -1;
    int64_t total = 0;
    while (t.NextRecord() == 0) {
        if (t.LoadRecord(0) != 0)
            return -1;
        int32_t c = 0, s = 0;
        count->Result()->GetInt(&c);
        sum->Result()->GetInt(&s);
        total += int64_t{c} * 7 + s;
    }
    t.Close();
    *check = total;
    return seconds_since(t0);
}

void BM_group_pass(benchmark::State& state) {
    tmp_bench_dir();
    auto groups = static_cast<uint64_t>(state.range(0));
    auto n = static_cast<uint64_t>(state.range(1));
    std::vector<Row> rows = rows_of(n, groups);
    for (auto _ : state) {
        int64_t want = 0, got = 0;
        double map_time = map_pass(rows, &want);
        tmp_mem_reset_peak();
        uint64_t base = tmp_mem_in_use();
        double table_time = table_pass(rows, &got);
        uint64_t peak = tmp_mem_peak() - base;
        if (table_time < 0 || got != want) {
            state.SkipWithError("group pass failed or differs");
            break;
        }
        state.SetIterationTime(table_time);
        state.counters["table_rows_per_s"] = static_cast<double>(n) / table_time;
        state.counters["map_rows_per_s"] = static_cast<double>(n) / map_time;
        state.counters["ratio"] = table_time / map_time;
        state.counters["peak_bytes"] = static_cast<double>(peak);
    }
}
BENCHMARK(BM_group_pass)
    ->ArgNames({"groups", "rows"})
    ->Args({1000, 10000000})
    ->Args({100000, 10000000})
    ->Args({1000000, 10000000})
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

} // namespace
