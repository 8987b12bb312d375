// One value into one application buffer.
#include "driver/results/deliver.h"

#include <sqlext.h>

#include "driver/base/trace.h"

namespace vrexdrv {

namespace {

constexpr int32_t kDumpLimit = 16384;

void TraceDelivered(const void* buffer, int32_t buffer_length, int outcome, int32_t length_result) {
    if (!dbg_enabled('X', 3))
        return;
    if (buffer == nullptr) {
        dbg_printf('X', 3, "GetDataFinal dest=NULL, lenWritten=%ld", static_cast<long>(length_result));
        return;
    }
    int32_t shown = outcome == kPiece ? buffer_length : length_result;
    if (shown > kDumpLimit)
        shown = kDumpLimit;
    if (shown > 0)
        dbg_dump("GetDataFinal", buffer, static_cast<unsigned>(shown));
}

// The bytes of the value a piece placed in the buffer.
int32_t PlacedBytes(int32_t c_type, int32_t buffer_length, int32_t length_result) {
    if (buffer_length <= 0)
        return 0;
    if (c_type == SQL_C_CHAR)
        return buffer_length - 1;
    if (c_type == SQL_C_BINARY)
        return buffer_length;
    return length_result;
}

} // namespace

SQLRETURN DeliverAnyValue(ResultColumn& column, const ValueView& value, int32_t c_type, void* buffer,
                          int32_t buffer_length, SQLLEN* length_indicator, DeliveryMode mode,
                          DiagQueue& diag) {
    if (dbg_active())
        dbg_printf('A', 3, "GetDataFinal(cType=%d, maxLength=%d, mode=%d)", c_type, buffer_length,
                   static_cast<int>(mode));
    const bool get_data = mode == DeliveryMode::GetData;
    if (get_data && (column.flags & ResultColumn::kDelivered) != 0)
        return SQL_NO_DATA;
    if (value.null) {
        // Without an indicator the buffer's old contents would pass for the value.
        if (length_indicator == nullptr)
            return VREX_POST_DIAG(diag, SQL_ERROR, Diag::IndicatorRequired);
        if (get_data)
            column.flags |= ResultColumn::kDelivered;
        *length_indicator = SQL_NULL_DATA;
        return SQL_SUCCESS;
    }
    if (length_indicator != nullptr)
        *length_indicator = SQL_NO_TOTAL;
    static const uint8_t kNoBytes = 0;
    const uint8_t* bytes = value.data != nullptr ? value.data : &kNoBytes;
    switch (column.SetData(bytes, value.data != nullptr ? value.length : 0)) {
    case LoadStatus::Loaded:
        break;
    case LoadStatus::NoMemory:
        return diag.PostMemoryError(__FILE__, __LINE__);
    case LoadStatus::BadValue:
        return VREX_POST_DIAG(diag, SQL_ERROR, Diag::ProtocolFailure);
    }
    if (c_type == SQL_C_DEFAULT)
        c_type = ResultColumn::DefaultCType(column.SqlType());
    int32_t length_result = SQL_NO_TOTAL;
    const int outcome = c_type == SQL_C_CHAR
                            ? column.ConvertToCChar(static_cast<char*>(buffer), buffer_length, length_result)
                            : column.ConvertToCType(c_type, buffer, buffer_length, length_result);
    return FinishDelivery(column, c_type, buffer, buffer_length, length_indicator, mode, outcome,
                          length_result, diag);
}

SQLRETURN FinishDelivery(ResultColumn& column, int32_t c_type, const void* buffer, int32_t buffer_length,
                         SQLLEN* length_indicator, DeliveryMode mode, int outcome, int32_t length_result,
                         DiagQueue& diag) {
    TraceDelivered(buffer, buffer_length, outcome, length_result);
    if (length_indicator != nullptr)
        *length_indicator = length_result;
    if (mode == DeliveryMode::GetData) {
        if (outcome == kPiece) {
            column.delivered_count += PlacedBytes(c_type, buffer_length, length_result);
            return VREX_POST_DIAG(diag, SQL_SUCCESS_WITH_INFO, Diag::DataTruncated);
        }
        column.flags |= ResultColumn::kDelivered;
    }
    switch (outcome) {
    case kConverted:
        return SQL_SUCCESS;
    case kPiece:
    case kCutFinished:
        return VREX_POST_DIAG(diag, SQL_SUCCESS_WITH_INFO, Diag::DataTruncated);
    case kNoSuchDateTime:
        return VREX_POST_DIAG(diag, SQL_ERROR, Diag::InvalidDatetimeFormat);
    default:
        return VREX_POST_DIAG(diag, SQL_ERROR, Diag::LossOfSignificance);
    }
}

} // namespace vrexdrv
