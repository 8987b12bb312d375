// The driver's trace call sites when tracing is off or the level is too high: a bounds test and
// one table read each, so every entry point can trace its call unconditionally.
#include <benchmark/benchmark.h>

#include <cstdio>

#include "driver/base/trace.h"

namespace {

void BM_DriverTraceOff(benchmark::State& state) {
    vrexdrv::dbg_open("", nullptr);
    int n = 0;
    for (auto _ : state) {
        vrexdrv::dbg_printf('A', 2, "SQLAllocHandle: HandleType=%d", n++);
        benchmark::DoNotOptimize(n);
    }
}
BENCHMARK(BM_DriverTraceOff);

void BM_DriverTraceLevelTooHigh(benchmark::State& state) {
    vrexdrv::dbg_open("A1", std::tmpfile());
    int n = 0;
    for (auto _ : state) {
        vrexdrv::dbg_printf('A', 2, "SQLAllocHandle: HandleType=%d", n++);
        benchmark::DoNotOptimize(n);
    }
    vrexdrv::dbg_open("", nullptr);
}
BENCHMARK(BM_DriverTraceLevelTooHigh);

void BM_DriverTraceLineWritten(benchmark::State& state) {
    vrexdrv::dbg_open("A2", std::tmpfile());
    int n = 0;
    for (auto _ : state)
        vrexdrv::dbg_printf('A', 2, "SQLAllocHandle: HandleType=%d", n++);
    vrexdrv::dbg_open("", nullptr);
}
BENCHMARK(BM_DriverTraceLineWritten);

} // namespace
