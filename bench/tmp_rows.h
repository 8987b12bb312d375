// What the temporary-table benchmarks share: stored columns of a given type loaded row by row
// from encoded fields (as a record read loads them), keys and rows made from a fixed generator,
// and a private temporary directory for the spilled files.
//
// Threads: the benchmark's one thread.
#pragma once

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/mgmt/settings.h"
#include "expr/values/val_entry.h"
#include "support/temp_dir.h"

// A column whose value the benchmark loads row by row into one value object: Int, or String of
// width characters.
class TmpBenchColumn : public EXPR {
  public:
    TmpBenchColumn(FieldType type, int width) : EXPR(Expr_FIELD) {
        set_int_info(&info);
        if (type == FldType_String) {
            info.type = FldType_String;
            info.display_width = width;
            info.storage_length = width + 1;
        }
        VAL_ENTRY::SetupVAL(&result, &info);
    }
    ValPtr* ResultAddr() override { return &result; }
    bool AcceptsResultType() override { return true; }
    int Copy(ExprPtr*, uint32_t) override { return 0; }
    void Reset(ParamSource*) override {}
    int Eval() override { return 0; }
    VAL_ENTRY* Result() override { return result.get(); }
    int DeriveInfo(FieldInfo* out) override {
        *out = info;
        return 0;
    }
    void Dump(char*, int*) override {}

    FieldInfo info;
};

inline std::unique_ptr<TmpBenchColumn> tmp_bench_column(FieldType type, int width = 0) {
    return std::make_unique<TmpBenchColumn>(type, width);
}

// Loads an encoded field (flag byte, then size bytes) as the column's value for a new row.
inline void tmp_bench_load(TmpBenchColumn* col, const uint8_t* field, uint64_t size) {
    uint64_t off = 0;
    VAL_ENTRY::GetValue(col->result.get(), field, &off, size);
}

// n encoded key fields of width bytes each (a flag byte and the data): Int (width 5) values from
// a fixed generator, or strings of width - 1 lower-case letters.
inline std::vector<uint8_t> tmp_bench_keys(uint64_t n, int width, bool text) {
    std::vector<uint8_t> keys(n * static_cast<uint64_t>(width));
    uint64_t x = 88172645463325252ull;
    for (uint64_t i = 0; i < n; i++) {
        uint8_t* k = keys.data() + i * static_cast<uint64_t>(width);
        k[0] = Expr_NOT_NULL;
        for (int j = 1; j < width; j++) {
            x ^= x << 13;
            x ^= x >> 7;
            x ^= x << 17;
            k[j] = text ? static_cast<uint8_t>('a' + x % 26) : static_cast<uint8_t>(x);
        }
    }
    return keys;
}

// Sets the engine's temporary directory to one private folder for the whole benchmark program
// (the first temporary file fixes the directory for the process), removed at exit.
inline void tmp_bench_dir() {
    static vrex_test::TempDir dir("vrex-bench");
    settings::set_tmpdir(dir.path().c_str());
}
