// Evaluation speed of a WHERE condition of predicates: a BETWEEN 100 AND 900 AND s LIKE 'ab%' AND
// b IN (1, 5, 9, 13) over 1,000,000 rows (about 2% NULLs in each column), each row loaded as the
// access paths load it, against a plain C++ loop that computes the same truth values with the same
// NULL rules one row at a time. The tree run also counts heap allocations after its first row
// (counter "allocs_per_row", which should be 0).
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>
#include <vector>

#include "expr/expr_logical.h"
#include "expr/field_value.h"
#include "expr/predicates/between_in.h"
#include "expr/predicates/like.h"
#include "expr/values/val_setup.h"
#include "tree_rows.h"

namespace {

struct Row {
    int a, b;
    char s[8];
    bool anull, bnull, snull;
};

constexpr int kRows = 1000000;

std::vector<Row> rows() {
    std::vector<Row> out(kRows);
    unsigned x = 12345;
    auto next = [&x] {
        x = x * 1103515245u + 12345u;
        return x >> 8;
    };
    for (Row& r : out) {
        r.a = static_cast<int>(next() % 1000);
        r.b = static_cast<int>(next() % 16);
        unsigned k = next();
        r.s[0] = (k & 1) ? 'a' : 'x';
        r.s[1] = (k & 2) ? 'b' : 'c';
        for (int i = 2; i < 7; i++)
            r.s[i] = static_cast<char>('a' + (k >> (i * 2)) % 26);
        r.s[7] = '\0';
        r.anull = next() % 50 == 0;
        r.bnull = next() % 50 == 0;
        r.snull = next() % 50 == 0;
    }
    return out;
}

void load_string(FIELD_VALUE* col, const char* text, bool null) {
    auto* r = static_cast<STRING_VAL_ENTRY*>(col->PrepareResult());
    if (null)
        r->SetNull();
    else
        r->SetData(text, std::strlen(text));
    col->value_loaded = true;
}

void push_int(ExprStack* stack, int v) {
    ValPtr p;
    SetupINT_VAL(&p, v);
    stack->push_back(std::move(p));
}

// Three-valued truth: 0 false, 1 true, 2 unknown.
int and3(int l, int r) {
    if (l == 0 || r == 0)
        return 0;
    return l == 2 || r == 2 ? 2 : 1;
}

// The condition's truth for one row, computed directly with the same NULL rules.
int plain_truth(const Row& r) {
    int between = r.anull ? 2 : (r.a >= 100 && r.a <= 900);
    int like = r.snull ? 2 : (r.s[0] == 'a' && r.s[1] == 'b');
    int in = r.bnull ? 2 : (r.b == 1 || r.b == 5 || r.b == 9 || r.b == 13);
    return and3(and3(between, like), in);
}

void load_row(FIELD_VALUE* a, FIELD_VALUE* s, FIELD_VALUE* b, const Row& r) {
    load_int(a, r.a, r.anull);
    load_string(s, r.s, r.snull);
    load_int(b, r.b, r.bnull);
}

// Whether the tree answers every row as the plain computation does (checked before timing).
bool same_answers(EXPR* root, FIELD_VALUE* a, FIELD_VALUE* s, FIELD_VALUE* b, const std::vector<Row>& data) {
    for (const Row& r : data) {
        load_row(a, s, b, r);
        if (root->Eval() != 0)
            return false;
        VAL_ENTRY* v = root->Result();
        int32_t x = 0;
        int got = v->Null() ? 2 : (v->GetInt(&x) == 0 && x != 0 ? 1 : 0);
        if (got != plain_truth(r))
            return false;
    }
    return true;
}

void BM_tree_between_like_in(benchmark::State& state) {
    std::vector<Row> data = rows();
    FIELD_VALUE* a = bench_column("a", FldType_Int);
    FIELD_VALUE* s = bench_column("s", FldType_String);
    FIELD_VALUE* b = bench_column("b", FldType_Int);
    ExprStack stack;
    stack.emplace_back(a);
    push_int(&stack, 100);
    push_int(&stack, 900);
    stack.push_back(std::make_unique<EXPR_REL_BETWEEN>());
    stack.emplace_back(s);
    ValPtr pattern;
    SetupSTRING_VAL(&pattern, "ab%");
    stack.push_back(std::move(pattern));
    stack.push_back(std::make_unique<EXPR_REL_LIKE>());
    stack.push_back(std::make_unique<EXPR_COND_AND>());
    stack.emplace_back(b);
    for (int v : {1, 5, 9, 13})
        push_int(&stack, v);
    stack.push_back(std::make_unique<EXPR_REL_IN>(4));
    stack.push_back(std::make_unique<EXPR_COND_AND>());
    ExprPtr root = EXPR::BuildExpr(stack);
    FieldInfo info;
    if (root == nullptr || root->Info(&info) != 0) {
        state.SkipWithError("derivation failed");
        return;
    }
    root->Reset(nullptr);
    if (!same_answers(root.get(), a, s, b, data)) {
        state.SkipWithError("the tree and the plain computation disagree");
        return;
    }
    time_tree_over_rows(state, root.get(), kRows, [&](int i) { load_row(a, s, b, data[i]); });
}
BENCHMARK(BM_tree_between_like_in)->Unit(benchmark::kMillisecond);

void BM_plain_between_like_in(benchmark::State& state) {
    std::vector<Row> data = rows();
    for (auto _ : state) {
        for (int i = 0; i < kRows; i++) {
            int v = plain_truth(data[i]);
            benchmark::DoNotOptimize(v);
        }
    }
    state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(BM_plain_between_like_in)->Unit(benchmark::kMillisecond);

} // namespace
