// Character-set conversion throughput over 32 KB of mixed text, in both directions, with and
// without upper-casing, in place and copying.
#include "common/charset.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

// Builds the same text on each call: every fifth byte falls in 0xA0 to 0xFF, the others are
// lower-case letters. Byte 5, for example, is 0xA0 + 185 % 96 = 0xF9.
std::vector<unsigned char> sample(size_t n) {
    std::vector<unsigned char> text(n);
    for (size_t i = 0; i < n; ++i)
        text[i] = static_cast<unsigned char>(i % 5 == 0 ? 0xA0 + (i * 37) % 96 : 'a' + i % 26);
    return text;
}

// The conversion overwrites text, which is filled only once, so from the second iteration on the
// input is what the previous pass left.
void BM_Map(benchmark::State& state) {
    int from = static_cast<int>(state.range(0)), to = static_cast<int>(state.range(1));
    bool upper = state.range(2) != 0;
    auto text = sample(32768);
    for (auto _ : state) {
        int rc = upper ? zv__charset_map_upc(from, to, text.data(), text.size())
                       : zv__charset_map(from, to, text.data(), text.size());
        benchmark::DoNotOptimize(rc);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(text.size()));
}

// Both buffers are allocated before the loop, so only the conversion is timed.
void BM_Copy(benchmark::State& state) {
    auto text = sample(32768);
    std::vector<unsigned char> out(text.size());
    for (auto _ : state) {
        benchmark::DoNotOptimize(zv__charset_copy(1, 0, text.data(), out.data(), text.size()));
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(text.size()));
}

// The last two cases keep from and to equal and differ only in upper-casing.
BENCHMARK(BM_Map)
    ->ArgNames({"from", "to", "upc"})
    ->Args({0, 1, 0})
    ->Args({1, 0, 0})
    ->Args({1, 0, 1})
    ->Args({1, 1, 1})
    ->Args({1, 1, 0});
BENCHMARK(BM_Copy);

} // namespace
