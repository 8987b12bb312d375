// FtsExprList: the MATCHES conditions of one WHERE, in the order their search texts combine,
// all resolved to one FROM entry's full-text fields. The list does not own the conditions.
//
// Threads: belongs to the query that owns it; one engine thread.
#pragma once

#include <vector>

class EXPR_FTS;

class FtsExprList {
  public:
    std::vector<EXPR_FTS*> conditions;
};
