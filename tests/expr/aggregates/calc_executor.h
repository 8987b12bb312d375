// A stand-in for the query executor's use of aggregate nodes: the plain aggregation over rows,
// grouping rows into fixed-width records (result field, then the node's stored partial state),
// and combining several stored records of one group, exactly in the order the executor calls
// the nodes. Values are literal tokens of the case tables.
//
// Threads: test-only, one thread.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "expr/aggregates/expr_calc.h"
#include "expr/harness/test_nodes.h"

namespace expr_test {

// A column of one declared type, whatever the width of the value loaded for the current row.
class TypedColumn : public TestColumn {
  public:
    explicit TypedColumn(const FieldInfo& info) : declared(info) {}
    int DeriveInfo(FieldInfo* info) override {
        *info = declared;
        return 0;
    }
    FieldInfo declared;
};

// The description of a column of type (a String of width characters).
FieldInfo info_of(FieldType type, int width = 0);

// The canonical text of a literal token, as ResultText gives it.
std::string want_text(const char* token);

// An aggregate node of kind code (Expr_CALC_AVG ... Expr_CALC_COUNT) over a column of info's type,
// or COUNT(*) when info is null.
ExprPtr make_aggregate(uint16_t code, const FieldInfo* info, bool distinct, TypedColumn** column);

// One row for grouping: its record key and the operand's value token.
struct CalcRow {
    int key;
    std::string value;
};

class CalcExecutor {
  public:
    // node: the aggregate; column: its operand (null for COUNT(*)).
    CalcExecutor(EXPR_UNARY_CALC* node, TypedColumn* column);

    // Prepares the node (Reset and derivation); the status of the derivation.
    int Prepare();
    // Plain aggregation over the values: ClearCalcDone and Eval per row, one Eval without rows.
    int RunPlain(const std::vector<std::string>& values);
    // Groups the rows into one record per key: a new key restarts the node, a known one reads
    // its record back first; every record is written again after the row.
    int RunGrouping(const std::vector<CalcRow>& rows);
    // Reads the records of keys back as the stored records of one group and combines them; each
    // record's row shows its value token (the DISTINCT key) to the column.
    int RunCombine(const std::vector<int>& keys, const std::vector<std::string>& values);

    // The canonical text of the node's result.
    std::string ResultText();

    std::map<int, std::vector<uint8_t>> records;
    int result_size = 0; // bytes of the result field's data
    int state_size = 0;  // CalcDataSize

  private:
    void Load(const std::string& token);
    int EvalRow();

    EXPR_UNARY_CALC* node_;
    TypedColumn* column_;
    FieldInfo result_info_;
    FieldInfo column_info_;
};

} // namespace expr_test
