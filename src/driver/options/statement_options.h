// The nine statement attributes that a connection keeps as defaults for the statements allocated
// on it later, and that each statement keeps for itself: one value type for both, so a statement's
// allocation copies the connection's defaults in one assignment.
//
// Threads: the owner's call lock guards the values.
#pragma once

#include <cstdint>

namespace vrexdrv {

struct StatementOptions {
    uint32_t use_bookmarks = 0;
    uint32_t concurrency = 1; // read-only
    uint32_t cursor_type = 0; // forward-only
    uint32_t max_length = 0;
    uint32_t max_rows = 0;
    uint32_t noscan = 0;
    uint32_t query_timeout = 0; // kept, never sent
    uint32_t retrieve_data = 1;
    uint32_t rowset_size = 1;
};

} // namespace vrexdrv
