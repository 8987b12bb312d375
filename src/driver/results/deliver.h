// DeliverValue: puts one received value of a result column into an application buffer with its
// length or indicator, the common step of a fetch into bound buffers and of SQLGetData; it turns
// the conversion's outcome into a return code and a diagnostic on the statement's queue.
//
// Threads: under the call lock of the statement's connection.
#pragma once

#include <sql.h>
#include <sqlext.h>

#include <cstdint>

#include "driver/base/trace.h"
#include "driver/handles/error_data.h"
#include "driver/results/result_column.h"

namespace vrexdrv {

enum class DeliveryMode {
    Binding = 0, // a fetch into a bound buffer
    GetData = 1, // SQLGetData: pieces continue from the column's delivered count
};

// SQL_SUCCESS, SQL_SUCCESS_WITH_INFO ("01004" for a cut value), SQL_NO_DATA (SQLGetData on a
// value already handed out) or SQL_ERROR ("22003" for a value the C type cannot hold, "22007" for a
// text that names no date or time asked for as one, "22002" for a NULL without an indicator, "08S01" for a
// value shorter than its layout, "HY001").
SQLRETURN DeliverAnyValue(ResultColumn& column, const ValueView& value, int32_t c_type, void* buffer,
                          int32_t buffer_length, SQLLEN* length_indicator, DeliveryMode mode,
                          DiagQueue& diag);

// The return code, indicator and delivered state for a conversion's outcome: what DeliverAnyValue
// does after converting.
SQLRETURN FinishDelivery(ResultColumn& column, int32_t c_type, const void* buffer, int32_t buffer_length,
                         SQLLEN* length_indicator, DeliveryMode mode, int outcome, int32_t length_result,
                         DiagQueue& diag);

// DeliverAnyValue, with the case of nearly every call made here, in the caller: a value that is
// there, as text, untraced, converted whole. Everything else takes the general road.
inline SQLRETURN DeliverValue(ResultColumn& column, const ValueView& value, int32_t c_type, void* buffer,
                              int32_t buffer_length, SQLLEN* length_indicator, DeliveryMode mode,
                              DiagQueue& diag) {
    const bool get_data = mode == DeliveryMode::GetData;
    if (c_type != SQL_C_CHAR || value.null || value.data == nullptr || dbg_active() ||
        (get_data && (column.flags & ResultColumn::kDelivered) != 0))
        return DeliverAnyValue(column, value, c_type, buffer, buffer_length, length_indicator, mode, diag);
    int32_t length_result = SQL_NO_TOTAL;
    const int outcome =
        column.LoadText(value.data, value.length, static_cast<char*>(buffer), buffer_length, length_result);
    if (outcome == kNotLoaded) // the general road loads it again and reports why it fails
        return DeliverAnyValue(column, value, c_type, buffer, buffer_length, length_indicator, mode, diag);
    if (outcome != kConverted)
        return FinishDelivery(column, c_type, buffer, buffer_length, length_indicator, mode, outcome,
                              length_result, diag);
    if (length_indicator != nullptr)
        *length_indicator = length_result;
    if (get_data)
        column.flags |= ResultColumn::kDelivered;
    return SQL_SUCCESS;
}

} // namespace vrexdrv
