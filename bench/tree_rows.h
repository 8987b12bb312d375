// What the benchmarks of expression trees over rows share: columns loaded row by row as the
// access paths load them, the timed loop that evaluates a tree once per row and counts the heap
// allocations after the first row (counter "allocs_per_row", which should be 0), and the counting
// global operator new behind that counter.
//
// Include this header in exactly one source file of a benchmark program: it defines the
// program's replacement operator new and delete.
//
// Threads: the benchmark's one thread.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <new>

#include "expr/field_value.h"
#include "expr/values/val_entry.h"

inline long g_allocs = 0;

// A stored Int column, or a String column of width 7, named name.
inline FIELD_VALUE* bench_column(const char* name, FieldType type) {
    auto* col = new FIELD_VALUE();
    FieldInfo info(1);
    set_int_info(&info);
    if (type == FldType_String) {
        info.type = FldType_String;
        info.display_width = 7;
        info.storage_length = 8;
    }
    info.SetName(name);
    col->SetInfo(info);
    return col;
}

// Loads one row's Int value (or NULL) into col.
inline void load_int(FIELD_VALUE* col, int v, bool null) {
    VAL_ENTRY* r = col->PrepareResult();
    if (null)
        r->SetNull();
    else
        VAL_ENTRY::SetResult(&col->result, FldType_Int, v);
    col->value_loaded = true;
}

// Times root over rows rows: load_row(i) loads row i, then the tree is evaluated and its result
// kept from the optimiser.
template <class LoadRow>
void time_tree_over_rows(benchmark::State& state, EXPR* root, int rows, LoadRow load_row) {
    long allocs = 0;
    for (auto _ : state) {
        for (int i = 0; i < rows; i++) {
            load_row(i);
            if (i == 1)
                allocs = g_allocs;
            if (root->Eval() != 0)
                state.SkipWithError("evaluation failed");
            benchmark::DoNotOptimize(root->Result());
        }
        allocs = g_allocs - allocs;
    }
    state.counters["allocs_per_row"] = static_cast<double>(allocs) / (rows - 1) / state.iterations();
    state.SetItemsProcessed(state.iterations() * rows);
}

void* operator new(size_t n) {
    g_allocs++;
    if (void* p = std::malloc(n ? n : 1))
        return p;
    throw std::bad_alloc();
}

// The counting operator new takes its memory from malloc, so free is the matching release.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

void operator delete(void* p) noexcept {
    std::free(p);
}

void operator delete(void* p, size_t) noexcept {
    std::free(p);
}
