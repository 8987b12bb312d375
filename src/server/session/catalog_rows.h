// Helpers the catalog results share: setting row values as the client reads them (texts with
// their NUL byte, numbers at the column's width) and the search patterns of the table listings.
//
// Threads: no state of their own; used by one session's thread.
#pragma once

#include <cstdint>
#include <cstring>

#include "engine/vrex.h"
#include "server/proto/cql_string.h"
#include "server/session/cursor.h"

namespace catalog {

// A text with its terminating NUL byte as part of the value; none leaves the column NULL.
inline int SetText(Cursor& cursor, uint32_t column, const char* text) {
    if (!text)
        return 1;
    return cursor.SetColumn(column, text, static_cast<int32_t>(std::strlen(text) + 1));
}

// A number at the width of its column: 2 bytes for SMALLINT, 4 otherwise.
inline int SetNumber(Cursor& cursor, uint32_t column, int32_t value) {
    if (cursor.Columns()[column - 1].sqlType == 5) {
        int16_t small = static_cast<int16_t>(value);
        return cursor.SetColumn(column, &small, -1);
    }
    return cursor.SetColumn(column, &value, -1);
}

// The engine's default qualifier, none when it has none.
inline const char* DefaultQualifier() {
    const char* q = vrex_get_default_qual();
    return q && q[0] ? q : nullptr;
}

// Whether subject passes a search pattern (empty and "%" pass everything). 0 with 3008 recorded
// when the match cannot be made.
int PatternPasses(const String& pattern, const char* subject, bool& pass);

// Whether a table passes the qualifier, owner and table-name patterns of a listing.
int TablePasses(const String& qualifier, const String& owner, const String& table, const TableInfo& info,
                bool& pass);

} // namespace catalog
