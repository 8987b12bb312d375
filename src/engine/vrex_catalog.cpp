// The catalog through the engine interface: tables and views, columns, indexes and paths.
#include "engine/mgmt/mgmt.h"
#include "engine/vrex.h"
#include "engine/vrex_prologue.h"

// Catalog questions go to the mgmt() object with their numbers unchanged, after the prologue has
// traced them and cleared the last status. Any non-zero answer is folded into -1, so a caller
// tells end of data from a bad number only by q_status, read before the next engine call resets
// it.
int vrex_tables(int tidx, TableInfo* info) {
    VREX_PROLOGUE("vrex_tables(tidx=%d)", tidx);
    return mgmt().GetTableInfo(tidx, info) == 0 ? 0 : -1;
}

int vrex_columns(int tidx, int fidx, ColumnInfo* info) {
    VREX_PROLOGUE("vrex_columns(tidx=%d, fidx=%d)", tidx, fidx);
    return mgmt().GetColumnInfo(tidx, fidx, info) == 0 ? 0 : -1;
}

int vrex_index(int tidx, int iidx, IndexInfo* info) {
    VREX_PROLOGUE("vrex_index(tidx=%d, iidx=%d)", tidx, iidx);
    return mgmt().GetIndexInfo(tidx, iidx, info) == 0 ? 0 : -1;
}

int vrex_fkeys(int tidx, int idx, ForeignKeyInfo* info) {
    VREX_PROLOGUE("vrex_fkeys(tidx=%d, idx=%d)", tidx, idx);
    return mgmt().GetForeignKeyInfo(tidx, idx, info) == 0 ? 0 : -1;
}
