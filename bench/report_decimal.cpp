// The language runtime's numbers through the host: dec_from_double then dec_to_double over a
// table of values, against snprintf with "%.14e" then strtod of the same values, the plain text
// round trip of the same precision (target: at most 2 times the plain round trip).
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "report/decimal/decimal.h"

namespace {

// Integers, money amounts, fractions, tiny and huge values, both signs: 1024 of them.
std::vector<double> sample_values() {
    std::vector<double> values;
    unsigned seed = 12345;
    for (int i = 0; values.size() < 1024; ++i) {
        seed = seed * 1103515245u + 12345u;
        double r = (seed >> 8) / static_cast<double>(1u << 24);
        switch (i % 4) {
        case 0:
            values.push_back(std::floor(r * 1e9));
            break;
        case 1:
            values.push_back(std::round(r * 1e7) / 100);
            break;
        case 2:
            values.push_back(r);
            break;
        default:
            values.push_back(r * std::pow(10.0, (i % 200) - 100));
            break;
        }
        if (i % 3 == 0)
            values.back() = -values.back();
    }
    return values;
}

void BM_decimal_round_trip(benchmark::State& state) {
    const std::vector<double> values = sample_values();
    for (auto _ : state) {
        double sum = 0;
        for (double x : values) {
            rpt::Decimal d;
            rpt::dec_from_double(x, &d);
            double back;
            rpt::dec_to_double(d, &back);
            sum += back;
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(values.size()));
}
BENCHMARK(BM_decimal_round_trip);

void BM_text_round_trip(benchmark::State& state) {
    const std::vector<double> values = sample_values();
    for (auto _ : state) {
        double sum = 0;
        for (double x : values) {
            char text[48];
            std::snprintf(text, sizeof text, "%.14e", x);
            sum += std::strtod(text, nullptr);
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(values.size()));
}
BENCHMARK(BM_text_round_trip);

} // namespace
