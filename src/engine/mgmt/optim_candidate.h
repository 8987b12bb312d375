// The records the WHERE optimiser exchanges with a database about one condition: IndexRef, the
// database's answer whether an index, key or chain serves a condition, and OptimCandidate, a
// condition the optimiser recorded for a FROM entry (handed to the access-path factories, which
// copy what they need).
//
// Threads: the optimiser's run belongs to the one engine thread.
#pragma once

#include <memory>

#include "engine/util/handles.h"

class EXPR;

struct IndexRef {
    int key_item = 0;   // direct access to single records (a master's key, the record number)
    int chain_item = 0; // reached through a chain from a master
    int index_item = 0; // reached through an index
    int key_len = 0;    // bytes of the key
    int weight = -1;    // a percentage applied to the score when positive
    int set_info = 0;   // handed through to the access path
};

// flags bit 0: GetIndexRef served the condition.
inline constexpr int Acc_HasIndex = 1;

struct OptimCandidate {
    IdxHdl occ;
    int op = 0;            // the predicate's expression type code
    EXPR* key = nullptr;   // the key column's node (not owned)
    EXPR* other = nullptr; // the other side, or the predicate node itself (not owned)
    int dep_cnt = 0;
    std::unique_ptr<IdxHdl[]> deps; // the FROM entries other reads
    int flags = 0;                  // key flags of the request, with Acc_HasIndex
    int ofs = 0;
    int len = 0;
    int score = 0;
    int key_item = 0;
    int fts_fldno = -1; // full-text field of a LIKE condition, -1 when none
    int fts_max_len = 0;
    int fts_min_len = 0;
    int set_info = 0;
};
