// VAccess: one access path, the reader of the records of one FROM entry of a query. A database
// creates its paths through the VDb factories (AddSeqAccess ...) and drives them through the VDb
// slots (InitAccess, StartAccess, FetchAccess, GetAccess, ResetAccess); the query executor only
// holds them, hands them back to their database and reads the FROM entry they serve.
//
// Threads: a path belongs to one query and is used by the thread that runs it.
#pragma once

#include "engine/util/handles.h"

// The part of a path's table context that every database shares: its first member names the FROM
// entry whose columns the path loads. A database's own context derives from it.
//
// null_row: FetchAccess sets it when the row it just loaded is the NULL row of an outer-joined
// entry that matched nothing, and clears it for every real row, so that the executor never judges
// an ON condition on the NULL row.
struct VAccessContext {
    IdxHdl occ;
    bool null_row = false;
};

class VAccess {
  public:
    VAccess() = default;
    VAccess(const VAccess&) = delete;
    VAccess& operator=(const VAccess&) = delete;

    virtual ~VAccess() = default;
    // Positions the path before its first record; 0, 1 when it delivers no rows, else a failure.
    virtual int Start() = 0;
    // Moves to the next record: 0 a record, 1 the end, else a failure.
    virtual int Execute() = 0;
    // The table context of the path.
    virtual VAccessContext* Context() = 0;
};
