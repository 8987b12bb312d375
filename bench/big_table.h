// The table that the fetch benchmarks read: 100,000 records of eight columns (integers of three
// sizes, texts, a real) in the set BIG of the database BENCH, written as zvdbsrv's schema and data
// file, and the engine's own pass over a query of all its columns.
//
// Threads: the benchmark's one thread.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdint>
#include <filesystem>
#include <fstream>

#include "engine/vrex.h"
#include "support/temp_dir.h"

inline constexpr uint32_t kBigRecords = 100000;
inline constexpr const char* kBigQuery = "SELECT K, A, B, C, D, E, F, G FROM BIG";

// Writes dir/BENCH/schema and dir/BENCH/BIG.data.
inline void write_big_table(const vrex_test::TempDir& dir) {
    std::filesystem::create_directory(dir.file("BENCH"));
    dir.write("BENCH/schema", "item K I2\nitem A I2\nitem B I1\nitem C X12\nitem D E4\nitem E J2\n"
                              "item F X8\nitem G I2\nset BIG detail\n  items K A B C D E F G\n");
    std::ofstream data(dir.file("BENCH/BIG.data"));
    for (uint32_t i = 1; i <= kBigRecords; ++i)
        data << i << "|" << (i % 1000) << "|" << (i % 100) << "|name " << i << "|" << (i * 0.5) << "|"
             << i * 3 << "|f" << (i % 7) << "|" << (i % 13) << "\n";
}

// The engine alone: every row of the executed statement hdl with vrex_get_result of each of its
// columns; the number of rows, or 0 when a call failed.
inline uint64_t engine_pass(int hdl, int columns) {
    if (vrex_execute(hdl, nullptr) != 0)
        return 0;
    int64_t sum = 0;
    uint64_t n = 0;
    while (vrex_fetch(hdl) == 0) {
        for (int c = 0; c < columns; ++c) {
            ResultValue v;
            if (vrex_get_result(hdl, c, &v) != 0)
                return 0;
            sum += v.size;
        }
        ++n;
    }
    benchmark::DoNotOptimize(sum);
    vrex_close_stmt(hdl);
    return n;
}
