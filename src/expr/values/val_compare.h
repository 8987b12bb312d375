// The three-way comparison of two values of the typed classes (String, Int, Double, Date, Time,
// Timestamp), shared by their Compare operations.
//
// Threads: as the values themselves.
#pragma once

#include "expr/values/val_entry.h"

// *out = -1, 0 or 1 as left sorts before, with or after right (resolved first); Q_INVEXPR "type
// clash during compare" with *out untouched when the types cannot be compared. A NULL equals a
// NULL and sorts before everything else; a date, time or timestamp that is NULL without being
// made NULL explicitly counts as 0 against a non-NULL Int or Double.
int compare_values(VAL_ENTRY* left, VAL_ENTRY* right, int* out);
