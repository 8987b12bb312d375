// Helpers of the temporary-table tests: a column node whose value the test sets row by row (kept
// in one value object, as the engine's column references are), the private temporary directory
// with default thresholds around each test, and the reading of a table's records back as text.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "engine/query/tmp_table.h"
#include "engine/trace_capture.h"
#include "expr/values/val_entry.h"

namespace tmp_test {

class Column : public EXPR {
  public:
    // A column of type (a String of width characters); its value starts NULL.
    explicit Column(FieldType type, int width = 0);

    void SetInt(int32_t v);
    void SetDouble(double v);
    void SetTime(xtime_t v); // Date, Time and Timestamp
    void SetText(const std::string& text);
    void SetNull();
    // The current value as text: "NULL", the number, or the string.
    std::string Text();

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
    bool HasFieldRef() override { return true; }
    void Dump(char*, int*) override {}

    FieldInfo info;

  private:
    // Loads the encoded field (flag byte and data) into the value in place.
    void Load(const uint8_t* field);
};

// A value as text: "NULL", the number, or the string.
std::string value_text(VAL_ENTRY* v);

// Each test gets its own temporary directory (set as the engine's), fresh file naming, no armed
// failure and the default thresholds, all put back afterwards.
class TmpDirTest : public ::testing::Test {
  protected:
    void SetUp() override;
    void TearDown() override;
    // Names in the directory (the planted ones included).
    std::vector<std::string> Listing() const;

    engine_test::ScratchDir dir;
};

// Lowers the thresholds so that small tests spill: chunk, record files and group keys in bytes.
void lower_limits(uint64_t chunk, uint64_t records, uint64_t group_keys);

} // namespace tmp_test
