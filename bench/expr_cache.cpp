// Lookups in a hashed Int value cache (ValueCache::put, as IN, ANY and ALL ask it once per row)
// against std::unordered_set<int32_t>::contains over the same values, every value present, the
// probes cycling through them in a scrambled order. At 1,000 values the cache must cost at most
// three times the set; 100,000 values are reported without a target: the 1024 buckets are fixed
// by the cache's layout, so its chains grow with the count.
//
// Run from a Release build: build/release/bench/bench_expr_cache.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <unordered_set>
#include <vector>

#include "expr/values/val_setup.h"
#include "expr/values/value_cache.h"

namespace {

// n distinct values spread over the int range, and a probe order that is not the insertion order.
std::vector<int32_t> values(int64_t n) {
    std::vector<int32_t> v;
    v.reserve(static_cast<size_t>(n));
    uint32_t x = 12345;
    for (int64_t i = 0; i < n; i++)
        v.push_back(static_cast<int32_t>(static_cast<uint32_t>(i) * 2654435761u ^ 0x5bd1e995u));
    std::vector<int32_t> probes(v);
    for (size_t i = probes.size(); i > 1; i--) {
        x = x * 1103515245u + 12345u;
        std::swap(probes[i - 1], probes[x % i]);
    }
    return probes;
}

void BM_ValueCachePut(benchmark::State& state) {
    std::vector<int32_t> probes = values(state.range(0));
    ValueCache cache;
    if (cache.use_hash() != 0) {
        state.SkipWithError("use_hash failed");
        return;
    }
    ValPtr v;
    SetupINT_VAL(&v, 0);
    auto* iv = static_cast<INT_VAL_ENTRY*>(v.get());
    for (int32_t x : probes) {
        iv->value = x;
        if (cache.put_val(v.get()) != 0) {
            state.SkipWithError("put_val failed");
            return;
        }
    }
    cache.shrink();
    size_t i = 0;
    for (auto _ : state) {
        iv->value = probes[i];
        benchmark::DoNotOptimize(cache.put(v.get()));
        if (++i == probes.size())
            i = 0;
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_UnorderedSetContains(benchmark::State& state) {
    std::vector<int32_t> probes = values(state.range(0));
    std::unordered_set<int32_t> set(probes.begin(), probes.end());
    size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(set.contains(probes[i]));
        if (++i == probes.size())
            i = 0;
    }
    state.SetItemsProcessed(state.iterations());
}

BENCHMARK(BM_ValueCachePut)->Arg(1000)->Arg(100000);
BENCHMARK(BM_UnorderedSetContains)->Arg(1000)->Arg(100000);

} // namespace
