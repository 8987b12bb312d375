// An uncorrelated a IN (SELECT ...) over 1,000 distinct Int values, answered from the set test's
// value cache for 1,000,000 outer rows (half of them in the set), against a plain loop over
// std::unordered_set<int32_t>::contains with the same values. The set test must cost at most
// 20 times the plain loop per row.
//
// The subquery is served by this program's own query (the expression library only calls its
// hooks): one uncorrelated subquery whose rows are a vector's values.
//
// Run from a Release build: build/rel/bench/bench_expr_subquery.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <unordered_set>
#include <vector>

#include "engine/util/qstatus.h"
#include "expr/query_hooks.h"
#include "expr/subquery/expr_query.h"
#include "expr/values/val_setup.h"

namespace {

constexpr int kSetSize = 1000;
constexpr int kOuterRows = 1000000;

// One uncorrelated subquery over rows.
class VectorQuery final : public QueryHooks {
  public:
    int SubqueryFirst(VAL_ENTRY** out) override {
        pos_ = 0;
        return SubqueryNext(out);
    }
    int SubqueryNext(VAL_ENTRY** out) override {
        if (pos_ >= rows.size())
            return Q_NOTFOUND;
        *out = rows[pos_++].get();
        return 0;
    }
    bool LinksUnchanged() override { return true; }
    int GetFirstColumnInfo(FieldInfo* info) override {
        set_int_info(info);
        return 0;
    }
    bool IsCorrelated() const override { return false; }
    void AddOptimCandidate(const IdxHdl&, const OptimKeyInfo&) override {}

    std::vector<ValPtr> rows;

  private:
    size_t pos_ = 0;
};

// The subquery's values: kSetSize distinct multiples of 7, spread over the Int range's low part.
std::vector<int32_t> set_values() {
    std::vector<int32_t> v;
    for (int i = 0; i < kSetSize; i++)
        v.push_back(i * 7);
    return v;
}

// The outer rows' tested values: every second one in the set, in a scrambled order.
std::vector<int32_t> outer_values() {
    std::vector<int32_t> v;
    v.reserve(kOuterRows);
    uint32_t x = 12345;
    for (int i = 0; i < kOuterRows; i++) {
        x = x * 1103515245u + 12345u;
        int32_t k = static_cast<int32_t>((x >> 8) % kSetSize) * 7;
        v.push_back(i % 2 == 0 ? k : k + 3);
    }
    return v;
}

void BM_SubqueryInFromCache(benchmark::State& state) {
    VectorQuery query;
    for (int32_t s : set_values()) {
        ValPtr v;
        SetupINT_VAL(&v, s);
        query.rows.push_back(std::move(v));
    }
    std::vector<int32_t> outer = outer_values();
    EXPR_QUERY_SET node(&query);
    ValPtr tested;
    SetupINT_VAL(&tested, 0);
    auto* a = static_cast<INT_VAL_ENTRY*>(tested.get());
    node.expr = std::move(tested);
    // The first row runs the subquery and fills the cache; every later row is answered from it.
    if (node.Eval() != 0 || node.CachedValueCount() != kSetSize) {
        state.SkipWithError("the subquery did not fill the cache");
        return;
    }
    int64_t hits = 0;
    for (auto _ : state) {
        for (int32_t x : outer) {
            a->value = x;
            if (node.Eval() != 0) {
                state.SkipWithError("Eval failed");
                return;
            }
            hits += static_cast<INT_VAL_ENTRY*>(node.Result())->value;
        }
    }
    benchmark::DoNotOptimize(hits);
    if (hits != static_cast<int64_t>(state.iterations()) * (kOuterRows / 2))
        state.SkipWithError("wrong number of rows in the set");
    state.SetItemsProcessed(state.iterations() * kOuterRows);
}
BENCHMARK(BM_SubqueryInFromCache)->Unit(benchmark::kMillisecond);

void BM_UnorderedSetContains(benchmark::State& state) {
    std::vector<int32_t> values = set_values();
    std::unordered_set<int32_t> set(values.begin(), values.end());
    std::vector<int32_t> outer = outer_values();
    int64_t hits = 0;
    for (auto _ : state) {
        for (int32_t x : outer) {
            benchmark::DoNotOptimize(x);
            hits += set.contains(x) ? 1 : 0;
        }
    }
    benchmark::DoNotOptimize(hits);
    state.SetItemsProcessed(state.iterations() * kOuterRows);
}
BENCHMARK(BM_UnorderedSetContains)->Unit(benchmark::kMillisecond);

} // namespace
