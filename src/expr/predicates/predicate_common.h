// What the predicates with a NOT flag (BETWEEN, IN, LIKE, IS NULL) share: folding a NOT into the
// flag while the tree is built, the three-valued truth of one comparison, and the slot type check
// of BETWEEN and IN.
//
// Threads: as every node, one thread per tree.
#pragma once

#include "expr/expr_multparam.h"

// The fold of NOT into a predicate that carries its own NOT flag: when not_node is a NOT, self
// (the top of the stack) leaves the stack, *not_flag flips and self is answered, now owned by the
// caller; else null.
EXPR* negate_not_flag(ExprStack& stack, EXPR* self, EXPR* not_node, bool* not_flag);

// The truth of "x op v" decided from the three-way answer: -1 (NULL) when either value counts as
// NULL against the other, else the answer of Compare in *k with 0, or Compare's failure status
// (then *null_out is untouched). *null_out tells whether the pair counts as NULL.
int compare_or_null(VAL_ENTRY* x, VAL_ENTRY* v, bool* null_out, int* k);

// Stores the predicate's truth value in *result: t is -1 (NULL), 0 or 1 before the NOT flag.
int store_truth(ValPtr* result, int t, bool not_flag);

// The type check of a tested value against every slot of node (all of them PARAM::Type_Any): on
// a clash, a string literal subject becomes a number and every string literal slot a date or
// time when the subject is a date kind, else a number, and the check runs once more. A second
// clash reports Q_INVEXPR "argument type clash". info receives Int on success.
int derive_slot_compare(EXPR_UNARY_MULTPARAM& node, FieldInfo* info);
