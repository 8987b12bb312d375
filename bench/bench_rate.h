// Rows per second of a benchmark's timed loop: reported as the "rows/s" counter and kept in a
// slot of the program's own, so a later benchmark of the same run can print ratios between them.
//
// Threads: the benchmark's one thread.
#pragma once

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>

class Rate {
  public:
    explicit Rate(double* out) : out_(out), start_(std::chrono::steady_clock::now()) {}
    void Done(benchmark::State& state, uint64_t rows) {
        double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
        *out_ = secs > 0 ? static_cast<double>(rows) / secs : 0;
        state.counters["rows/s"] = benchmark::Counter(static_cast<double>(rows), benchmark::Counter::kIsRate);
    }

  private:
    double* out_;
    std::chrono::steady_clock::time_point start_;
};
