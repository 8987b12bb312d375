// format_date against snprintf of the same six fields, for the standard timestamp text that
// every date value prints; also the date alone, a name and measuring without a date. The DATEFMT
// node over 1,000,000 timestamp rows of a column against a plain loop of time_to_tm and snprintf
// of the same fields (target: at most 3 times the plain loop).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <ctime>
#include <vector>

#include "calendar/calendar.h"
#include "calendar/date_format.h"
#include "expr/field_value.h"
#include "expr/functions/date_strftime.h"
#include "expr/values/val_setup.h"

namespace {

// Days spread over the range, so no call sees the same fields as the one before.
std::vector<struct tm> sample_days() {
    std::vector<struct tm> days;
    // With times in seconds, a step is 49 days, 17 hours, 2 minutes and 47 seconds, so the time of
    // day changes along with the date. The benchmarks index with a mask of 255, so the range must
    // be wide enough to yield all 256 entries.
    for (xtime_t t = XTIME_MIN; t <= XTIME_MAX && days.size() < 256; t += 4294967)
        days.push_back(*time_to_tm(&t));
    return days;
}

void BM_format_date_timestamp(benchmark::State& state) {
    std::vector<struct tm> days = sample_days();
    char out[32];
    size_t i = 0;
    for (auto _ : state) {
        // The mask wraps the index without a division: 255 is followed by 256 & 255, which is 0.
        const struct tm& tm = days[i++ & 255];
        benchmark::DoNotOptimize(format_date(out, sizeof out, "%Y-%m-%d %H:%M:%S", &tm));
        // Marking the buffer as used keeps the compiler from dropping the writes into it.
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
        // tm_year counts from 1900 and tm_mon from 0, so 124 and 0 print as 2024-01.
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

constexpr int kRows = 1000000;

// Timestamps spread over the calendar range, one per row.
std::vector<xtime_t> row_times() {
    std::vector<xtime_t> out(kRows);
    // Whole-number division rounds the step down, so the rows' base times stay within the range.
    xtime_t step = (XTIME_MAX - XTIME_MIN) / kRows;
    // The added offset is less than a day and varies the time of day: row 11 gets 87,109 % 86,400
    // = 709 seconds. The cast comes before the multiplication because 999,999 * 7,919 does not fit
    // a 32-bit int.
    for (int i = 0; i < kRows; i++)
        out[i] = XTIME_MIN + i * step + (static_cast<xtime_t>(i) * 7919) % 86400;
    return out;
}

void BM_datefmt_node_rows(benchmark::State& state) {
    std::vector<xtime_t> times = row_times();
    // The stack takes ownership of this node further down, so it must not be deleted here. The
    // plain pointer is kept to feed the column a new value for each row.
    auto* col = new FIELD_VALUE();
    FieldInfo info(1);
    set_timestamp_info(&info);
    info.SetName("t");
    col->SetInfo(info);
    ExprStack stack;
    ValPtr format;
    // The format stops at the minutes, matching the five fields that the plain loop prints.
    SetupSTRING_VAL(&format, "%Y-%m-%d %H:%M");
    stack.push_back(std::move(format));
    stack.emplace_back(col);
    // The function goes on the stack after its two operands, the format first and then the column.
    stack.push_back(std::make_unique<EXPR_SCALAR_STRFTIME>());
    ExprPtr root = EXPR::BuildExpr(stack);
    FieldInfo derived;
    // An error set before the loop makes the library run no iterations, so the function can carry
    // on to its end.
    if (root->Info(&derived) != 0)
        state.SkipWithError("derivation failed");
    root->Reset(nullptr);
    for (auto _ : state) {
        for (int i = 0; i < kRows; i++) {
            // No table stands behind the column, so each row's timestamp is written straight into
            // its result and marked as loaded before the root is evaluated. This work is part of
            // the measured time.
            col->PrepareResult();
            VAL_ENTRY::SetResult(&col->result, FldType_Timestamp, TimestampVal{times[i]});
            col->value_loaded = true;
            if (root->Eval() != 0)
                state.SkipWithError("evaluation failed");
            benchmark::DoNotOptimize(root->Result());
        }
    }
    // One iteration covers all kRows rows, so the item rate is rows per second while the time
    // shown is for a million rows.
    state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(BM_datefmt_node_rows)->Unit(benchmark::kMillisecond);

void BM_plain_time_to_tm_snprintf_rows(benchmark::State& state) {
    std::vector<xtime_t> times = row_times();
    char out[32];
    for (auto _ : state) {
        for (int i = 0; i < kRows; i++) {
            // The conversion is inside the measured loop because the DATEFMT node also starts from
            // a raw timestamp. The result is used at once and not kept across calls.
            const struct tm* tm = time_to_tm(&times[i]);
            benchmark::DoNotOptimize(std::snprintf(out, sizeof out, "%04d-%02d-%02d %02d:%02d",
                                                   tm->tm_year + 1900, tm->tm_mon + 1, tm->tm_mday,
                                                   tm->tm_hour, tm->tm_min));
            benchmark::DoNotOptimize(out);
        }
    }
    state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(BM_plain_time_to_tm_snprintf_rows)->Unit(benchmark::kMillisecond);

} // namespace
