// RowSpool: rows of record numbers and typed values in a record file.
#include "engine/stmt/row_spool.h"

#include <algorithm>
#include <cstring>

#include "engine/util/qfail.h"

namespace {

constexpr uint64_t kSpoolMemory = 1u << 20; // bytes kept in memory before the file
constexpr int kTextNumberWidth = 64;        // a number, date or time written as text

// Bytes of a value's data in its slot: a string its width, an Int 4, the others 8.
uint64_t data_size(FieldType type, int width) {
    switch (type) {
    case FldType_String:
        return static_cast<uint64_t>(width);
    case FldType_Int:
        return 4;
    default:
        return 8;
    }
}

} // namespace

int spool_width(const FieldInfo& value_info, const FieldInfo& target_info) {
    return std::max({value_info.storage_length, target_info.storage_length, kTextNumberWidth});
}

RowSpool::RowSpool(std::vector<int> widths) : widths_(std::move(widths)), holders_(widths_.size()) {
    // Record number, then per slot: its type, the flag byte and its data.
    uint64_t length = sizeof(int32_t);
    for (int w : widths_)
        length += 2 + std::max<uint64_t>(static_cast<uint64_t>(w), 8);
    record_.assign(length, 0);
}

RowSpool::~RowSpool() {
    bf_close(&file_);
}

int RowSpool::Append(int recno, EXPR* const* values) {
    if (file_ == nullptr) {
        file_ = bf_new(static_cast<uint32_t>(record_.size()), kSpoolMemory, "wrow");
        if (file_ == nullptr)
            return QFAIL(Q_NOMEMORY, "spool");
    }
    std::fill(record_.begin(), record_.end(), 0);
    int32_t number = recno;
    std::memcpy(record_.data(), &number, sizeof number);
    uint64_t offset = sizeof number;
    for (size_t i = 0; i < widths_.size(); ++i) {
        uint64_t slot = 2 + std::max<uint64_t>(static_cast<uint64_t>(widths_[i]), 8);
        VAL_ENTRY* v = values[i] != nullptr ? values[i]->Result() : nullptr;
        // A NULL of any type (an unbound parameter too) comes back as the plain NULL value.
        FieldType type = v != nullptr && !v->Null() ? v->ValType() : FldType_Invalid;
        record_[offset] = static_cast<uint8_t>(type);
        if (type == FldType_Invalid) {
            record_[offset + 1] = Expr_NULL_FLAG;
        } else {
            uint64_t at = offset + 1;
            VAL_ENTRY::PutValue(v, record_.data(), &at, data_size(type, widths_[i]));
        }
        offset += slot;
    }
    if (bf_write(file_.get(), rows_ + 1, record_.data(), __LINE__) != 0)
        return QFAIL(Q_FAILED, "spool");
    ++rows_;
    return 0;
}

int RowSpool::Load(uint64_t n, int* recno) {
    if (n >= rows_ || bf_read(file_.get(), n + 1, record_.data(), __LINE__) != 0)
        return QFAIL(Q_FAILED, "spool");
    int32_t number;
    std::memcpy(&number, record_.data(), sizeof number);
    *recno = number;
    uint64_t offset = sizeof number;
    for (size_t i = 0; i < widths_.size(); ++i) {
        uint64_t slot = 2 + std::max<uint64_t>(static_cast<uint64_t>(widths_[i]), 8);
        FieldInfo info;
        info.type = static_cast<FieldType>(record_[offset]);
        if (int rc = VAL_ENTRY::SetupVAL(&holders_[i], &info))
            return QFAIL(rc, "spool");
        if (info.type != FldType_Invalid) {
            uint64_t at = offset + 1;
            VAL_ENTRY::GetValue(holders_[i].get(), record_.data(), &at, data_size(info.type, widths_[i]));
        }
        offset += slot;
    }
    return 0;
}
