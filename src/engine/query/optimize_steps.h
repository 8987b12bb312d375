// The steps of OptimizeWhere shared between its files: the failure exit, the trace texts of a
// candidate, the full-text resolution, the join-order search and the creation of the paths.
//
// Threads: as the optimiser, the engine's one thread.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "engine/query/optimize_where.h"

// Writes the info text (also traced at level 2), reports status through qerr; returns -1.
int OptimFail(int status, const char* status_name, int line, const char* fmt, ...)
    __attribute__((format(printf, 4, 5)));
#define OPTIM_FAIL(status, ...) OptimFail((status), #status, __LINE__, __VA_ARGS__)

// The key column's name of a candidate.
const char* CandKeyName(const OptimCandidate& c);
// The dependency indexes of a candidate joined by commas.
std::string CandDeps(const OptimCandidate* c);

// Collects the WHERE's full-text conditions into *list (left empty when there are none) and
// resolves them to one FROM entry, *fts_table_idx (-1 without conditions). 0 or -1.
int ResolveFts(OptimQuery* q, FtsExprList* list, int* fts_table_idx);

// The best complete join path, or an empty vector when no start completes one.
std::vector<PathEntry> SearchJoinOrder(const OptimQuery& q, int fts_table_idx);

// Creates the access path of every position of path; the list goes to the full-text path. 0 or
// -1 with every path created so far deleted.
int CreateAccesses(OptimQuery* q, const std::vector<PathEntry>& path, int fts_table_idx,
                   std::unique_ptr<FtsExprList>* list);
