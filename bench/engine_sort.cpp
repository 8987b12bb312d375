// The external sort against an in-memory std::sort of pointers to the same key entries with the
// same comparison (TmpTable::CompareIndex), for Int keys and 20-character string keys, 1M and 10M
// of them: counters ext_rows_per_s, mem_rows_per_s and ratio (external time / in-memory time).
// Then rows with 40-byte data records through a sorting TmpTable (SortRecord, SortNext,
// LoadRecord) against the key sort of the same keys: counters table_rows_per_s, key_rows_per_s,
// share (table rate / key rate) and share_without_loads (the same without the time the benchmark
// spends loading the source rows' column values, measured in a loop of its own). Both report peak_bytes, the
// highest memory the temporary-table modules held. One iteration each; run in a Release build.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <vector>

#include "engine/query/tmp_table.h"
#include "engine/util/qstatus.h"
#include "tmp_rows.h"

namespace {

using Clock = std::chrono::steady_clock;

double seconds_since(Clock::time_point t0) {
    return std::chrono::duration<double>(Clock::now() - t0).count();
}

// Sorts n keys of the table's one key part through the external sort; the time in seconds, or a
// negative value on failure.
double external_sort(TmpTable& table, const std::vector<uint8_t>& keys, uint64_t n, int width) {
    auto t0 = Clock::now();
    SortCtxPtr s = sort_ctx_new();
    s->len = width;
    s->compare = &TmpTable::CompareIndex;
    s->compare_param = &table;
    s->k_status = 1;
    for (uint64_t i = 0; i < n; i++)
        if (sort_mbuf_grow(s.get(), keys.data() + i * static_cast<uint64_t>(width),
                           static_cast<uint32_t>(i + 1)) != 0)
            return -1;
    if (sort_finish(s.get()) != 0)
        return -1;
    const uint8_t* entry = nullptr;
    uint64_t got = 0;
    uint32_t sum = 0;
    while (sort_next_entry(s.get(), &entry) == 0) {
        uint32_t recno;
        std::memcpy(&recno, entry + width, 4);
        sum += recno;
        got++;
    }
    benchmark::DoNotOptimize(sum);
    sort_ctx_reset(&s);
    return got == n ? seconds_since(t0) : -1;
}

// The same keys as entries in memory, sorted as pointers with the same comparison.
double memory_sort(TmpTable& table, const std::vector<uint8_t>& keys, uint64_t n, int width) {
    uint64_t elen = static_cast<uint64_t>(width) + 4;
    std::vector<uint8_t> entries(n * elen);
    for (uint64_t i = 0; i < n; i++) {
        std::memcpy(entries.data() + i * elen, keys.data() + i * static_cast<uint64_t>(width),
                    static_cast<size_t>(width));
        auto recno = static_cast<uint32_t>(i + 1);
        std::memcpy(entries.data() + i * elen + width, &recno, 4);
    }
    auto t0 = Clock::now();
    std::vector<const uint8_t*> ptrs(n);
    for (uint64_t i = 0; i < n; i++)
        ptrs[i] = entries.data() + i * elen;
    std::sort(ptrs.begin(), ptrs.end(), [&](const uint8_t* a, const uint8_t* b) {
        return TmpTable::CompareIndex(a, b, width, &table) < 0;
    });
    uint32_t sum = 0;
    for (const uint8_t* p : ptrs) {
        uint32_t recno;
        std::memcpy(&recno, p + width, 4);
        sum += recno;
    }
    benchmark::DoNotOptimize(sum);
    return seconds_since(t0);
}

// A table whose one key part is col (for CompareIndex).
void key_table(TmpTable& table, TmpBenchColumn* col, const std::vector<uint8_t>& keys, int width) {
    tmp_bench_load(col, keys.data(), static_cast<uint64_t>(width - 1));
    table.AddKeyPart(col, 0);
}

void BM_sort_keys(benchmark::State& state) {
    tmp_bench_dir();
    bool text = state.range(0) != 0;
    auto n = static_cast<uint64_t>(state.range(1));
    int width = text ? 21 : 5;
    std::vector<uint8_t> keys = tmp_bench_keys(n, width, text);
    auto col = tmp_bench_column(text ? FldType_String : FldType_Int, 20);
    TmpTable table;
    key_table(table, col.get(), keys, width);
    for (auto _ : state) {
        tmp_mem_reset_peak();
        uint64_t base = tmp_mem_in_use();
        double ext = external_sort(table, keys, n, width);
        uint64_t peak = tmp_mem_peak() - base;
        double mem = memory_sort(table, keys, n, width);
        if (ext < 0) {
            state.SkipWithError("external sort failed");
            break;
        }
        state.SetIterationTime(ext);
        state.counters["ext_rows_per_s"] = static_cast<double>(n) / ext;
        state.counters["mem_rows_per_s"] = static_cast<double>(n) / mem;
        state.counters["ratio"] = ext / mem;
        state.counters["peak_bytes"] = static_cast<double>(peak);
    }
}
BENCHMARK(BM_sort_keys)
    ->ArgNames({"text", "keys"})
    ->Args({0, 1000000})
    ->Args({1, 1000000})
    ->Args({0, 10000000})
    ->Args({1, 10000000})
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

void BM_sort_table_rows(benchmark::State& state) {
    tmp_bench_dir();
    auto n = static_cast<uint64_t>(state.range(0));
    std::vector<uint8_t> keys = tmp_bench_keys(n, 5, false);
    // Data record: the Int key (5 bytes) and a 34-character string (35 bytes): 40 bytes.
    std::vector<uint8_t> texts = tmp_bench_keys(1024, 35, true);
    auto k = tmp_bench_column(FldType_Int);
    auto s = tmp_bench_column(FldType_String, 34);
    tmp_bench_load(s.get(), texts.data(), 34);
    TmpTable keyed;
    key_table(keyed, k.get(), keys, 5);
    for (auto _ : state) {
        double key_time = external_sort(keyed, keys, n, 5);
        tmp_mem_reset_peak();
        uint64_t base = tmp_mem_in_use();
        auto t0 = Clock::now();
        TmpTable t;
        t.AddDataField(k.get());
        t.AddDataField(s.get());
        t.AddKeyPart(k.get(), 0);
        if (t.SortInit(0) != 0 || t.reclen != 40) {
            state.SkipWithError("set-up failed");
            break;
        }
        bool failed = false;
        for (uint64_t i = 0; i < n && !failed; i++) {
            tmp_bench_load(k.get(), keys.data() + i * 5, 4);
            tmp_bench_load(s.get(), texts.data() + (i % 1024) * 35, 34);
            failed = t.SortRecord() != 0;
        }
        uint64_t got = 0;
        int rc;
        while (!failed && (rc = t.SortNext()) == 0) {
            t.LoadRecord(0);
            got++;
        }
        t.Close();
        double table_time = seconds_since(t0);
        uint64_t peak = tmp_mem_peak() - base;
        // The loading of the source rows' columns alone, which the key sort does not do.
        auto l0 = Clock::now();
        for (uint64_t i = 0; i < n; i++) {
            tmp_bench_load(k.get(), keys.data() + i * 5, 4);
            tmp_bench_load(s.get(), texts.data() + (i % 1024) * 35, 34);
            benchmark::DoNotOptimize(s->result.get());
        }
        double load_time = seconds_since(l0);
        if (failed || got != n || key_time < 0) {
            state.SkipWithError("table sort failed");
            break;
        }
        state.SetIterationTime(table_time);
        state.counters["table_rows_per_s"] = static_cast<double>(n) / table_time;
        state.counters["key_rows_per_s"] = static_cast<double>(n) / key_time;
        state.counters["share"] = key_time / table_time;
        state.counters["share_without_loads"] = key_time / (table_time - load_time);
        state.counters["peak_bytes"] = static_cast<double>(peak);
    }
}
BENCHMARK(BM_sort_table_rows)
    ->ArgNames({"rows"})
    ->Arg(1000000)
    ->Arg(10000000)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

} // namespace
