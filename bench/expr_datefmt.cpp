// format_date against snprintf of the same six fields, for the standard timestamp text that
// every date value prints; also the date alone, a name and measuring without a date.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <ctime>
#include <vector>

#include "expr/calendar.h"
#include "expr/date_format.h"

namespace {

// Days spread over the range, so no call sees the same fields as the one before.
std::vector<struct tm> sample_days() {
    std::vector<struct tm> days;
    for (xtime_t t = XTIME_MIN; t <= XTIME_MAX && days.size() < 256; t += 4294967)
        days.push_back(*time_to_tm(&t));
    return days;
}

void BM_format_date_timestamp(benchmark::State& state) {
    std::vector<struct tm> days = sample_days();
    char out[32];
    size_t i = 0;
    for (auto _ : state) {
        const struct tm& tm = days[i++ & 255];
        benchmark::DoNotOptimize(format_date(out, sizeof out, "%Y-%m-%d %H:%M:%S", &tm));
        benchmark::DoNotOptimize(out);
    }
}
BENCHMARK(BM_format_date_timestamp);

void BM_snprintf_timestamp(benchmark::State& state) {
    std::vector<struct tm> days = sample_days();
    char out[32];
    size_t i = 0;
    for (auto _ : state) {
        const struct tm& tm = days[i++ & 255];
        benchmark::DoNotOptimize(std::snprintf(out, sizeof out, "%04d-%02d-%02d %02d:%02d:%02d",
                                               tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour,
                                               tm.tm_min, tm.tm_sec));
        benchmark::DoNotOptimize(out);
    }
}
BENCHMARK(BM_snprintf_timestamp);

void BM_format_date_date(benchmark::State& state) {
    std::vector<struct tm> days = sample_days();
    char out[32];
    size_t i = 0;
    for (auto _ : state) {
        const struct tm& tm = days[i++ & 255];
        benchmark::DoNotOptimize(format_date(out, sizeof out, "%Y-%m-%d", &tm));
        benchmark::DoNotOptimize(out);
    }
}
BENCHMARK(BM_format_date_date);

void BM_format_date_names(benchmark::State& state) {
    std::vector<struct tm> days = sample_days();
    char out[64];
    size_t i = 0;
    for (auto _ : state) {
        const struct tm& tm = days[i++ & 255];
        benchmark::DoNotOptimize(format_date(out, sizeof out, "%A, %d %B %Y", &tm));
        benchmark::DoNotOptimize(out);
    }
}
BENCHMARK(BM_format_date_names);

void BM_format_date_measure_without_date(benchmark::State& state) {
    for (auto _ : state)
        benchmark::DoNotOptimize(format_date(nullptr, 0, "%Y-%m-%d %H:%M:%S", nullptr));
}
BENCHMARK(BM_format_date_measure_without_date);

} // namespace
