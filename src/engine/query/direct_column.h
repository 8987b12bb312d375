// Which stored column an expression reads as it is: the test behind every consumer that takes a
// column's value straight from the record its access path fetched instead of from the column
// reference (the result columns of a plain query, the rows of a grouping).
//
// Threads: reads the expression only.
#pragma once

class EXPR;
class FIELD_VALUE;

// The stored column whose value e gives unchanged: e itself when it is a stored column (no alias,
// no expression), or a strong link to one without a converted copy of its own; neither forcing
// another type than the column's, which is a String, Int, Double, Date, Time or Timestamp. Null
// for anything else.
FIELD_VALUE* direct_column(EXPR* e);
