// What an expression asks of the query and the statement it runs in: the rows, the correlation
// and the first column's type of a subquery, the index-access candidates its predicates offer to
// the optimiser, and the parameter values of the executing statement. The engine's query and
// statement classes answer them; the expression layer knows no more of the engine than this, so
// it links without it (and its tests answer with doubles).
//
// Threads: an object answers the one thread that runs its statement.
#pragma once

#include <memory>

class VAL_ENTRY;
struct FieldInfo;
struct IdxHdl;
struct OptimKeyInfo;

// The query an expression belongs to (predicates offer candidates to it) or that a subquery node
// runs.
class QueryHooks {
  public:
    virtual ~QueryHooks() = default;

    // Runs the subquery from its start and fetches its first row: 0 with *out the current value
    // of the first result column (owned by the subquery, overwritten by later fetches);
    // Q_NOTFOUND at the end of data (a correlated subquery stays open, an uncorrelated one is
    // closed); any other status after closing the subquery.
    virtual int SubqueryFirst(VAL_ENTRY** out) = 0;
    // The next row of the subquery opened by SubqueryFirst, with the same results.
    virtual int SubqueryNext(VAL_ENTRY** out) = 0;
    // True when every column of an enclosing query that this subquery reads is loaded for the
    // current row (at once when it reads none); the subquery nodes answer NULL otherwise.
    virtual bool LinksUnchanged() = 0;
    // Copies the type description of the first result column into *info; returns 0.
    virtual int GetFirstColumnInfo(FieldInfo* info) = 0;
    // The correlated mark: the subquery refers to a column of an enclosing query.
    virtual bool IsCorrelated() const = 0;
    // Weighs one index-access candidate for the FROM entry occ and keeps what it needs of it;
    // the caller's record may be released after the call. Cannot fail.
    virtual void AddOptimCandidate(const IdxHdl& occ, const OptimKeyInfo& key) = 0;
};

// The statement whose execution binds the parameter placeholders.
class ParamSource {
  public:
    virtual ~ParamSource() = default;

    // Converts the client's value of parameter param_no (1-based) of the executing statement into
    // a new value of the matching type (NULL when the client sent NULL), stores it in *out and
    // returns 0. Outside an execution, or for a number the statement does not have, it records
    // the failure and returns nonzero with *out left null.
    virtual int GetParamValue(int param_no, std::unique_ptr<VAL_ENTRY>* out) = 0;
};
