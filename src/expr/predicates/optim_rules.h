// The index-access offers of the predicates: the shape rules by which a comparison, a range or
// list test and a pattern match offer a key column of one FROM entry to the optimiser
// (QueryHooks::AddOptimCandidate), and the trace lines under letter O that explain each offer and
// each refusal. The predicate classes call these from their Optimize; the rules change nothing
// in the tree. A null query panics "select".
//
// Threads: as every node, one thread per tree.
#pragma once

#include <cstdint>

#include "engine/util/handles.h"

class EXPR;
class EXPR_BINARY;
class EXPR_UNARY;
class EXPR_UNARY_MULTPARAM;
class QueryHooks;

// A comparison (= < <= > >=): the left operand as key, then the right one with the mirrored
// code; true when at least one candidate was offered. A code outside the six comparisons panics
// "invalid op-code".
bool optimize_comparison(EXPR_BINARY& node, QueryHooks* query, IdxHdl occ);

// BETWEEN and IN: the operand as key, the node itself as value, the slots' FROM entries as
// occurrences; never for the negated form.
bool optimize_slots(EXPR_UNARY_MULTPARAM& node, bool not_flag, QueryHooks* query, IdxHdl occ);

// LIKE: the subject as key and the node as value; the pattern is judged later by the optimiser.
bool optimize_like(EXPR_UNARY& node, bool not_flag, QueryHooks* query, IdxHdl occ);

// A predicate that never offers a key (<>, IS NULL): its refusal line at level 3 naming
// class_name (for example "EXPR_REL_NE"); answers false.
bool optimize_refused(const char* class_name, QueryHooks* query, IdxHdl occ);
