// Evaluation speed of an expression tree: a * 2 + b over 1,000,000 rows of two Int columns with
// 2% NULLs, each row loaded as the access paths load it (PrepareResult, the value, value_loaded),
// against a plain C++ loop with the same NULL rule. The tree run also counts heap allocations
// after its first row (counter "allocs_per_row", which should be 0).
#include <benchmark/benchmark.h>

#include <vector>

#include "expr/expr_arith.h"
#include "expr/field_value.h"
#include "expr/values/val_setup.h"
#include "tree_rows.h"

namespace {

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

void BM_tree_a_mul_2_add_b(benchmark::State& state) {
    std::vector<Row> data = rows();
    FIELD_VALUE* a = bench_column("a", FldType_Int);
    FIELD_VALUE* b = bench_column("b", FldType_Int);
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
    time_tree_over_rows(state, root.get(), kRows, [&](int i) {
        load_int(a, data[i].a, data[i].anull);
        load_int(b, data[i].b, data[i].bnull);
    });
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
