// STRINGFMT('%08.3f %-10s #%x', x, s, n) over 100,000 rows of a Double, a String and an Int
// column, against one snprintf of the same format and values per row. The target: the node costs
// at most three times the snprintf.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

#include "expr/functions/string_sprintf.h"
#include "expr/values/val_setup.h"

namespace {

constexpr size_t kRows = 100000;
// Both benchmarks format with this one string, so their times differ only in how the work is done.
const char kFormat[] = "%08.3f %-10s #%x";

// A column whose value is the current row's.
class RowColumn : public EXPR {
  public:
    RowColumn() : EXPR(Expr_FIELD) {}
    int Copy(ExprPtr*, uint32_t) override { return 0; }
    void Reset(ParamSource*) override {}
    int Eval() override { return 0; }
    VAL_ENTRY* Result() override { return current; }
    int DeriveInfo(FieldInfo* info) override { return current->DeriveInfo(info); }
    void Dump(char*, int*) override {}
    // Borrowed from Rows and null until set; DeriveInfo reads through it, so it must point at a
    // value before the node's Info is called.
    VAL_ENTRY* current = nullptr;
};

struct Rows {
    std::vector<ValPtr> x, s, n;
    Rows() {
        for (size_t i = 0; i < kRows; i++) {
            ValPtr vx, vs, vn;
            // Runs from -5000.000, already wider than the 8 places, up to 131998.630; row 3650
            // gives 0.500, which is zero-padded to 0000.500.
            SetupDOUBLE_VAL(&vx, static_cast<double>(i) * 1.37 - 5000.0);
            SetupSTRING_VAL(&vs, ("name" + std::to_string(i % 997)).c_str());
            // The cast keeps the low 32 bits, so the values scatter over both signs: row 1 gives
            // -1640531535, printed by %x as 9e3779b1.
            SetupINT_VAL(&vn, static_cast<int32_t>(i * 2654435761u));
            x.push_back(std::move(vx));
            s.push_back(std::move(vs));
            n.push_back(std::move(vn));
        }
    }
};

const Rows& rows() {
    // Built on the first call and then shared by both benchmarks, outside their timed loops.
    static const Rows r;
    return r;
}

void BM_stringfmt_node(benchmark::State& state) {
    const Rows& r = rows();
    EXPR_SCALAR_SPRINTF node(4);
    ValPtr f;
    SetupSTRING_VAL(&f, kFormat);
    node.expr = std::move(f);
    RowColumn* cols[3];
    for (int i = 0; i < 3; i++) {
        // The node owns each column through the ExprPtr; the raw pointers kept here stay usable
        // only while the node lives.
        cols[i] = new RowColumn();
        node.SetParam(i, ExprPtr(cols[i]));
    }
    cols[0]->current = r.x[0].get();
    cols[1]->current = r.s[0].get();
    cols[2]->current = r.n[0].get();
    FieldInfo info;
    if (node.Info(&info) != 0) {
        state.SkipWithError("derivation failed");
        return;
    }
    size_t bytes = 0;
    for (auto _ : state) {
        for (size_t i = 0; i < kRows; i++) {
            // Moving to the next row only swaps three pointers, so little besides Eval is timed.
            cols[0]->current = r.x[i].get();
            cols[1]->current = r.s[i].get();
            cols[2]->current = r.n[i].get();
            if (node.Eval() != 0) {
                state.SkipWithError("evaluation failed");
                return;
            }
            bytes += static_cast<STRING_VAL_ENTRY*>(node.Result())->length;
        }
    }
    benchmark::DoNotOptimize(bytes);
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * kRows));
}
BENCHMARK(BM_stringfmt_node)->Unit(benchmark::kMillisecond);

void BM_snprintf(benchmark::State& state) {
    const Rows& r = rows();
    // The longest row takes 31 characters (10 + 1 + 10 + 1 + 1 + 8), so nothing is cut and
    // snprintf's return is the length written.
    char out[1024];
    size_t bytes = 0;
    for (auto _ : state) {
        for (size_t i = 0; i < kRows; i++) {
            double x = static_cast<DOUBLE_VAL_ENTRY*>(r.x[i].get())->value;
            const char* s = static_cast<STRING_VAL_ENTRY*>(r.s[i].get())->Text();
            int32_t n = static_cast<INT_VAL_ENTRY*>(r.n[i].get())->value;
            bytes += static_cast<size_t>(std::snprintf(out, sizeof out, kFormat, x, s, n));
            // Makes the buffer count as read, so the formatting cannot be optimized away.
            benchmark::DoNotOptimize(out);
        }
    }
    benchmark::DoNotOptimize(bytes);
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * kRows));
}
BENCHMARK(BM_snprintf)->Unit(benchmark::kMillisecond);

} // namespace
