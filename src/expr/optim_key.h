// OptimKeyInfo: the description of one index-access candidate that a predicate offers to the
// query optimiser (QueryHooks::AddOptimCandidate): which column of a FROM entry an index must
// cover, the value or predicate that gives the key values, the FROM entries that value reads,
// the operator and how the key is derived from the column (case-folded, a prefix). The key
// wrappers (upper/lower case, LEFT, SUBSTRING) adjust a record through AddCaseFold/AddPrefix.
//
// The record and its occurrence list live only for the call that offers them; the optimiser
// copies what it keeps.
//
// Threads: a record belongs to the one call that builds it.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/util/handles.h"

class EXPR;
class FIELD_VALUE;

struct OptimKeyInfo {
    // flags bits.
    static constexpr int32_t Key_Function = 0x2;  // the key is a function of the column
    static constexpr int32_t Key_PrefixLen = 0x8; // prefix_len is valid
    static constexpr int32_t Key_CaseFold = 0x10; // the column is compared case-folded

    FIELD_VALUE* field = nullptr; // the key column (set by GetKeyInfo)
    EXPR* value = nullptr;        // the other side, or the predicate node itself
    std::vector<IdxHdl> occs;     // the FROM entries that value refers to
    int32_t op = 0;               // the operator's expression type code
    int32_t flags = 0;
    int32_t aux = 0;
    int32_t prefix_len = -1; // -1: the whole column is the key

    // An upper- or lower-case wrapper over the key column.
    void AddCaseFold() { flags |= Key_Function | Key_CaseFold; }
    // A wrapper that keeps the first n characters (n > 0); nested prefixes keep the shortest.
    void AddPrefix(int32_t n);
    // The key column's name for the traces, "<unknown>" when it has none.
    const char* KeyName() const;
};
