// DatabaseCursor: the rows of an engine statement, read through the engine's fetch interface.
#include "common/gdebug.h"
#include "engine/vrex.h"
#include "server/session/cursor.h"
#include "server/session/vrex_binding.h"

DatabaseCursor::~DatabaseCursor() {
    vrex_drop_stmt(handle_);
}

// The kept types go with the closed result, so the first value read in each column of the next
// execution is mapped again.
int DatabaseCursor::Close() {
    vrex_close_stmt(handle_);
    types_.clear();
    return Cursor::Close();
}

int DatabaseCursor::NumRows(int32_t& n) {
    n = vrex_num_rows(handle_);
    return 1;
}

int DatabaseCursor::Fetch() {
    int rc = vrex_fetch(handle_);
    traceValues_ = gdebug_enabled('T', 3) != 0;
    if (rc == 0) {
        ++rowCounter_;
        if (traceValues_)
            gdebug_printf('T', 3, "DatabaseCursor::Fetch() #%u", rowCounter_);
        return 1;
    }
    // The end of the rows and real failures both come through MapError; the caller tells them
    // apart by the returned code.
    int mapped = Vrex::MapError(rc);
    if (mapped == ERR_NO_DATA)
        gdebug_printf('T', 3, "DatabaseCursor::Fetch() NO_DATA_FOUND");
    return mapped;
}

bool DatabaseCursor::MapType(uint32_t column, int32_t engineType) {
    // Sized for the whole result at once: with 5 columns, reading column 3 first makes 5 entries,
    // and the others stay at engine type 0 until read.
    if (types_.size() < column)
        types_.resize(NumColumns());
    int type = 0;
    if (Vrex::MapColumnType(engineType, &type) != 1)
        return false;
    types_[column - 1] = {engineType, type};
    return true;
}

int DatabaseCursor::EngineError(int rc) {
    return Vrex::MapError(rc);
}
