// Collecting the full-text (MATCHES) conditions of a search condition. The database's full-text
// index answers them together through one search text, so the query set-up walks the WHERE tree
// once, lists the conditions in the order in which the text combines them and marks how each one
// joins those before it. AND and OR of full-text conditions combine; NOT is carried into each
// condition; a full-text condition inside any other node, or OR'ed with an ordinary condition,
// cannot be served and makes the walk answer false with the reason in the state's context.
//
// Threads: the walk belongs to the thread that prepares the statement.
#pragma once

#include <cstdint>
#include <vector>

#include "expr/expr_codes.h"

class EXPR;

// Why a full-text condition can or cannot stand where the walk is.
enum : int32_t {
    FtsContext_Free = 0,      // a full-text condition may stand here
    FtsContext_Operand = 1,   // inside an operand of another node: it cannot be served there
    FtsContext_NoCombine = 2, // the conditions cannot be combined into one search text
};

// The walk's state, passed fresh by the caller and carried through the whole tree.
struct FtsSetupState {
    bool negated = false;              // the conditions collected now stand under an odd number of NOTs
    bool or_group = false;             // the subtree just walked combined conditions with OR
    int32_t context = FtsContext_Free; // one of FtsContext_*; after a false answer, why
};

// What the walk marks on a full-text condition (the MATCHES node derives from it): how it joins
// the conditions before it in the list (Expr_NONE for the first, Expr_COND_AND or
// Expr_COND_OR) and whether it stands under NOT.
class FtsCondition {
  public:
    uint32_t condition = Expr_NONE;
    bool negated = false;

  protected:
    FtsCondition() = default;
    ~FtsCondition() = default; // never deleted through the list, which does not own
};

// The conditions in the order in which the search text combines them (not owned).
using FtsList = std::vector<FtsCondition*>;

// The walk of a node's operands: every operand is walked with the context "inside an operand";
// the caller's context comes back only when all of them answer true, so a refusal keeps its
// reason.
class FtsOperandWalk {
  public:
    FtsOperandWalk(FtsList& list, FtsSetupState* state);
    // Walks one operand unless an earlier one refused; answers whether all so far answered true.
    bool Walk(EXPR& operand);
    // Restores the caller's context when every operand answered true; answers that.
    bool Finish();

  private:
    FtsList& list_;
    FtsSetupState* state_;
    int32_t saved_;
    bool ok_ = true;
};
