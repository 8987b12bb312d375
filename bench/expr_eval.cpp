// Evaluation speed of an expression tree: a * 2 + b over 1,000,000 rows of two Int columns with
// 2% NULLs, each row loaded as the access paths load it (PrepareResult, the value, value_loaded),
// against a plain C++ loop with the same NULL rule. The tree run also counts heap allocations
// after its first row (counter "allocs_per_row", which should be 0).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <new>
#include <vector>

#include "expr/expr_arith.h"
#include "expr/field_value.h"
#include "expr/val_setup.h"

namespace {

long g_allocs = 0;

struct Row {
    int a, b;
    bool anull, bnull;
};

constexpr int kRows = 1000000;

std::vector<Row> rows() {
    std::vector<Row> out(kRows);
    unsigned x = 12345;
    for (int i = 0; i < kRows; i++) {
        x = x * 1103515245u + 12345u;
        out[i] = {static_cast<int>(x >> 8) % 1000, static_cast<int>(x >> 4) % 1000, (x >> 16) % 100 == 0,
                  (x >> 20) % 100 == 1};
    }
    return out;
}

void load(FIELD_VALUE* col, int v, bool null) {
    VAL_ENTRY* r = col->PrepareResult();
    if (null)
        r->SetNull();
    else
        VAL_ENTRY::SetResult(&col->result, FldType_Int, v);
    col->value_loaded = true;
}

FIELD_VALUE* int_column(const char* name) {
    auto* col = new FIELD_VALUE();
    FieldInfo info(1);
    set_int_info(&info);
    info.SetName(name);
    col->SetInfo(info);
    return col;
}

void BM_tree_a_mul_2_add_b(benchmark::State& state) {
    std::vector<Row> data = rows();
    FIELD_VALUE* a = int_column("a");
    FIELD_VALUE* b = int_column("b");
    ExprStack stack;
    stack.emplace_back(a);
    ValPtr two;
    SetupINT_VAL(&two, 2);
    stack.push_back(std::move(two));
    stack.push_back(std::make_unique<EXPR_BINARY_MUL>());
    stack.emplace_back(b);
    stack.push_back(std::make_unique<EXPR_BINARY_ADD>());
    ExprPtr root = EXPR::BuildExpr(stack);
    FieldInfo info;
    if (root->Info(&info) != 0)
        state.SkipWithError("derivation failed");
    root->Reset(nullptr);
    long allocs = 0;
    for (auto _ : state) {
        for (int i = 0; i < kRows; i++) {
            const Row& r = data[i];
            load(a, r.a, r.anull);
            load(b, r.b, r.bnull);
            if (i == 1)
                allocs = g_allocs;
            if (root->Eval() != 0)
                state.SkipWithError("evaluation failed");
            benchmark::DoNotOptimize(root->Result());
        }
        allocs = g_allocs - allocs;
    }
    state.counters["allocs_per_row"] = static_cast<double>(allocs) / (kRows - 1) / state.iterations();
    state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(BM_tree_a_mul_2_add_b)->Unit(benchmark::kMillisecond);

void BM_plain_a_mul_2_add_b(benchmark::State& state) {
    std::vector<Row> data = rows();
    for (auto _ : state) {
        for (int i = 0; i < kRows; i++) {
            const Row& r = data[i];
            bool null = r.anull || r.bnull;
            int v = null ? 0 : static_cast<int>(static_cast<unsigned>(r.a) * 2u + static_cast<unsigned>(r.b));
            benchmark::DoNotOptimize(v);
            benchmark::DoNotOptimize(null);
        }
    }
    state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(BM_plain_a_mul_2_add_b)->Unit(benchmark::kMillisecond);

} // namespace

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
