// The executor stand-in of the aggregate tests.
#include "expr/aggregates/calc_executor.h"

#include <gtest/gtest.h>

#include "expr/harness/literal.h"
#include "expr/values/val_setup.h"

namespace expr_test {

// Builds aggregate nodes over a loadable column and runs them on rows of literal tokens.
// make_aggregate supplies the node and its column. Prepare must succeed before a run, because the
// runs use the sizes and column description it stores. RunPlain, RunGrouping and RunCombine then
// feed rows through Load and EvalRow. RunGrouping fills the records map that RunCombine reads
// back.
FieldInfo info_of(FieldType type, int width) {
    FieldInfo info;
    if (type == FldType_String) {
        info.type = FldType_String;
        info.display_width = width;
        info.storage_length = width + 1;
        return info;
    }
    set_standard_info(&info, type);
    return info;
}

std::string want_text(const char* token) {
    ValPtr v = literal_value(token);
    return canonical(v.get());
}

ExprPtr make_aggregate(uint16_t code, const FieldInfo* info, bool distinct, TypedColumn** column) {
    ExprPtr node;
    switch (code) {
    case Expr_CALC_AVG:
        node.reset(new EXPR_CALC_AVG());
        break;
    case Expr_CALC_MIN:
        node.reset(new EXPR_CALC_MIN());
        break;
    case Expr_CALC_MAX:
        node.reset(new EXPR_CALC_MAX());
        break;
    case Expr_CALC_SUM:
        node.reset(new EXPR_CALC_SUM());
        break;
    default:
        node.reset(new EXPR_CALC_COUNT());
        break;
    }
    auto* calc = static_cast<EXPR_UNARY_CALC*>(node.get());
    calc->distinct = distinct;
    *column = nullptr;
    // COUNT(*) has no column: its operand is the constant 0, which is not NULL, and *column stays
    // null, so Load does nothing.
    if (info == nullptr) {
        ValPtr zero;
        SetupINT_VAL(&zero, 0);
        calc->expr = std::move(zero);
    } else {
        *column = new TypedColumn(*info);
        // The node owns the column from here on; the caller's pointer is valid only while the node
        // lives.
        calc->expr.reset(*column);
    }
    return node;
}

CalcExecutor::CalcExecutor(EXPR_UNARY_CALC* node, TypedColumn* column) : node_(node), column_(column) {}

int CalcExecutor::Prepare() {
    node_->Reset(nullptr);
    if (int rc = node_->Info(&result_info_))
        return rc;
    if (column_ != nullptr)
        column_info_ = column_->declared;
    result_size = result_info_.storage_length;
    state_size = node_->CalcDataSize();
    return 0;
}

void CalcExecutor::Load(const std::string& token) {
    if (column_ == nullptr)
        return;
    ValPtr v = literal_value(token);
    // A failed assertion leaves only Load, so the caller still evaluates the row with the column's
    // previous value.
    ASSERT_NE(v, nullptr) << token;
    column_->Load(v.get());
}

int CalcExecutor::EvalRow() {
    node_->ClearCalcDone();
    return node_->Eval();
}

int CalcExecutor::RunPlain(const std::vector<std::string>& values) {
    if (values.empty()) {
        // The executor's columns hold a NULL when no row was read.
        if (column_ != nullptr) {
            ValPtr null_value;
            VAL_ENTRY::SetupVAL(&null_value, &column_info_);
            column_->Load(null_value.get());
        }
        // Eval runs without the ClearCalcDone that EvalRow puts first, which sets an empty input
        // apart from one row holding NULL.
        return node_->Eval();
    }
    for (const std::string& token : values) {
        Load(token);
        if (int rc = EvalRow())
            return rc;
    }
    return 0;
}

int CalcExecutor::RunGrouping(const std::vector<CalcRow>& rows) {
    // With an 8-byte result and 16 bytes of state a record takes 25 bytes, and the state starts at
    // offset 9.
    uint64_t width = 1 + static_cast<uint64_t>(result_size) + static_cast<uint64_t>(state_size);
    for (const CalcRow& row : rows) {
        Load(row.value);
        auto found = records.find(row.key);
        if (found == records.end()) {
            // Drops the state of the previous row's key, which would otherwise run into this
            // group.
            node_->ResetCalc(false);
        } else {
            uint64_t offset = 0;
            if (int rc = node_->SetupResult(&result_info_))
                return rc;
            VAL_ENTRY::GetValue(node_->result.get(), found->second.data(), &offset, result_size);
            // offset already stands behind the result field, where GetValue left it, so GetData
            // starts at the state.
            if (int rc = node_->GetData(found->second.data(), &offset))
                return rc;
        }
        if (int rc = EvalRow())
            return rc;
        std::vector<uint8_t>& record = records[row.key];
        // Sizes the buffer before data() is written to and overwrites the old record, so no stale
        // bytes pass for new ones.
        record.assign(width, 0xEE);
        uint64_t offset = 0;
        VAL_ENTRY::PutValue(node_->Result(), record.data(), &offset, result_size);
        if (int rc = node_->PutData(record.data(), &offset))
            return rc;
        EXPECT_EQ(offset, width);
    }
    return 0;
}

int CalcExecutor::RunCombine(const std::vector<int>& keys, const std::vector<std::string>& values) {
    // Called once, before the loop, so that the states of all the keys gather in one result.
    node_->ResetCalc(true);
    for (size_t i = 0; i < keys.size(); i++) {
        Load(i < values.size() ? values[i] : "null:int");
        // at() throws for a key that RunGrouping has not stored.
        const std::vector<uint8_t>& record = records.at(keys[i]);
        // The result field is the table's own; the node reads its state behind it.
        uint64_t offset = 1 + static_cast<uint64_t>(result_size);
        if (int rc = node_->GetData(record.data(), &offset))
            return rc;
        EXPECT_EQ(offset, record.size());
        if (int rc = EvalRow())
            return rc;
    }
    return 0;
}

std::string CalcExecutor::ResultText() {
    return canonical(node_->Result());
}

} // namespace expr_test
