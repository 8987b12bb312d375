// DeliverValue: puts one received value of a result column into an application buffer with its
// length or indicator, the common step of a fetch into bound buffers and of SQLGetData; it turns
// the conversion's outcome into a return code and a diagnostic on the statement's queue.
//
// Threads: under the call lock of the statement's connection.
#pragma once

#include <sql.h>

#include <cstdint>

#include "driver/handles/error_data.h"
#include "driver/results/result_column.h"

namespace vrexdrv {

enum class DeliveryMode {
    Binding = 0, // a fetch into a bound buffer
    GetData = 1, // SQLGetData: pieces continue from the column's delivered count
};

// SQL_SUCCESS, SQL_SUCCESS_WITH_INFO ("01004" for a cut value), SQL_NO_DATA (SQLGetData on a
// value already handed out) or SQL_ERROR ("22003" for a value the C type cannot hold, "22002" for
// a NULL without an indicator, "08S01" for a value shorter than its layout, "HY001").
SQLRETURN DeliverValue(ResultColumn& column, const ValueView& value, int32_t c_type, void* buffer,
                       int32_t buffer_length, SQLLEN* length_indicator, DeliveryMode mode, DiagQueue& diag);

} // namespace vrexdrv
