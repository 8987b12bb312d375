// BoundColumn: one application column binding (SQLBindCol), kept by column number on its statement
// until it is unbound, the statement's bindings are dropped or the statement goes. The buffers
// belong to the application.
//
// Threads: guarded by the call lock of the statement's connection.
#pragma once

#include <sql.h>

#include <cstdint>

#include "driver/base/list.h"

namespace vrexdrv {

class BoundColumn : public ListElement {
  public:
    uint16_t column_number = 0;
    int32_t c_type = 0;
    void* buffer = nullptr;
    int32_t buffer_length = 0;
    SQLLEN* length_indicator = nullptr;
};

class BoundColumnList : public TypedList<BoundColumn> {};

} // namespace vrexdrv
