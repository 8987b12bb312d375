// EXPR: the base of every node of an SQL expression tree (operators, column references, values,
// function calls, predicates, aggregates, subqueries, full-text conditions).
//
// A node owns its result value and its operands; the value object is kept from row to row and
// only replaced when its type changes. The protocol every node follows: the 30 virtual operations
// below in this order, the copy modes of expr_codes.h, the result-type derivation with an
// optional forced type (Info/SetInfo), and the result setters (SetValue) of the function nodes.
// Failures return a status (q_info holds the message, q_status the code); broken internal
// invariants panic.
//
// Threads: a tree belongs to one statement and is used by the one thread that runs it.
#pragma once

#include <climits>
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/util/field_info.h"
#include "engine/util/field_type.h"
#include "engine/util/handles.h"
#include "engine/util/xtime.h"
#include "expr/expr_codes.h"
#include "expr/fts_setup.h"

class EXPR;
class VAL_ENTRY;
class FIELD_VALUE;
class EXPR_UNARY_CALC;
class QueryHooks;
class ParamSource;
struct OptimKeyInfo;

using ValPtr = std::unique_ptr<VAL_ENTRY>;
using ExprPtr = std::unique_ptr<EXPR>;

// The parser's node stack: nodes in postfix order, owned until the build pops them.
using ExprStack = std::vector<ExprPtr>;

// Tags that tell the result setters which kind of value a number is.
struct NullVal {
    FieldType type; // the type of the NULL
};
struct DateVal {
    xtime_t secs; // midnight of the day
};
struct TimeVal {
    xtime_t secs; // seconds since midnight
};
struct TimestampVal {
    xtime_t secs;
};

class EXPR {
  public:
    struct Meta {
        uint16_t expr_type = Expr_NONE;
        uint16_t info_type = FldType_Invalid; // forced result type, 0 for none
        int32_t info_size = 0;                // forced size (String: storage length), 0 for none
    };

    explicit EXPR(uint16_t code) { meta.expr_type = code; }
    EXPR(const EXPR&) = delete;
    EXPR& operator=(const EXPR&) = delete;

    // --- The virtual operations, in slot order. ---

    // Address of the node's result member, through which the setters create or replace it.
    virtual ValPtr* ResultAddr();
    // Whether SetInfo may force a result type on this node (value-producing nodes).
    virtual bool AcceptsResultType();
    virtual ~EXPR();
    // Copies the subtree into *out in the given mode; no forced type and no result are copied.
    virtual int Copy(ExprPtr* out, uint32_t mode) = 0;
    // Prepares the tree for a new execution with the statement's parameters.
    virtual void Reset(ParamSource* params) = 0;
    virtual void ResetCalc(bool combine);
    virtual void ClearCalcDone();
    // Evaluates the node into its result.
    virtual int Eval() = 0;
    // The current value; composites panic when they have none yet.
    virtual VAL_ENTRY* Result() = 0;
    // Writes the node's natural result type into *info; called only through Info.
    virtual int DeriveInfo(FieldInfo* info) = 0;
    // Constant when the node has operands and every one is there and constant; a node without
    // operands only when it says so.
    virtual bool IsConstExpr();
    virtual bool IsResultConst();
    virtual bool HasFieldRef();
    virtual bool NeedsFieldData();
    // Whether the subtree refers to the FROM entry occ; a null occ means any.
    virtual bool RefersToOcc(const IdxHdl* occ);
    virtual bool IsCorrelated();
    virtual void SetupFieldList(std::vector<FIELD_VALUE*>& list);
    virtual void SetupOccList(std::vector<IdxHdl>& list);
    virtual void SetupCalcList(std::vector<EXPR_UNARY_CALC*>& list);
    virtual EXPR* DistinctCalcExpr();
    // Collects the full-text conditions of the subtree (fts_setup.h); false where one cannot be
    // served, the reason in state->context.
    virtual bool SetupFtsList(FtsList& list, FtsSetupState* state);
    // The operands, in the order the walks visit them. The base bodies of ResetCalc,
    // ClearCalcDone, IsConstExpr, HasFieldRef, NeedsFieldData, RefersToOcc, IsCorrelated, the
    // Setup*List operations and DistinctCalcExpr are those walks (expr_walks.cpp): each asks the
    // operands in turn, skips an absent one and stops where its answer is decided; a node
    // overrides one only where its own answer differs. Child(idx) is null for an operand the node
    // may lack and panics for one it must have.
    virtual int32_t ChildCount();
    virtual EXPR* Child(int32_t idx);
    // A replacement for this node, or null when it stays; composites rewrite their children.
    virtual ExprPtr Rewrite(EXPR* parent);
    virtual bool Optimize(QueryHooks* query, IdxHdl occ);
    virtual bool GetKeyInfo(OptimKeyInfo* key, IdxHdl occ);
    // Pops the node's operands from the stack; answers the node that stands in the tree.
    virtual EXPR* BuildExprItem(ExprStack& stack);
    virtual EXPR* FoldNot(ExprStack& stack);
    virtual EXPR* Negate(ExprStack& stack, EXPR* not_node);
    // Appends the node's SQL text at buffer + *length (nothing written for a null buffer) and
    // advances *length.
    virtual void Dump(char* buffer, int* length) = 0;

    // --- Non-virtual operations. ---

    uint16_t ExprType() const { return meta.expr_type; }
    // The name of the node's type code; a code outside 0..104 panics.
    static const char* ExprTypeVerbose(const EXPR* node);

    // The node's result type with its forced type applied.
    int Info(FieldInfo* info);
    // Forces a result type on the node (once) and adjusts info; false when refused.
    bool SetInfo(FieldType type, int32_t size, FieldInfo* info);
    // Creates or reuses the result as a NULL value of the type info describes.
    int SetupResult(const FieldInfo* info);

    // Result setters: store one value form in the result, converted to a forced type. The
    // numeric forms panic when the value cannot be set up; the string forms report Q_NOMEMORY.
    int SetValue(NullVal null_of);
    int SetValue(int v);
    int SetValue(double v);
    int SetValue(DateVal v);
    int SetValue(TimeVal v);
    int SetValue(TimestampVal v);
    int SetValue(const char* text);
    int SetValue(const char* buffer, uint64_t n);
    int SetValue(char fill, uint64_t n);

    // Builds one tree from the top of the parser's node stack, which must then be empty; null
    // for an empty stack. A tree deeper than max_depth levels is not built (the walks over a tree
    // recurse once per level, so its depth is what they need of the stack): null, the stack
    // emptied, and *depth max_depth + 1. Otherwise *depth (when given) is the tree's depth, a
    // lone node being 1 deep.
    static ExprPtr BuildExpr(ExprStack& stack, int max_depth = INT_MAX, int* depth = nullptr);
    // Pops one node, folds a NOT into the node beneath it, builds the node's operands; null when
    // the stack is empty or its top entry is null. Past the depth BuildExpr allows, a stand-in
    // leaf that leaves the stack alone.
    static ExprPtr PopExprItem(ExprStack& stack);

    // Rewrites the tree whose root *root holds, replacing the root when it asks to.
    static void RewriteRoot(ExprPtr* root);

    // Asks visit(EXPR&) of each present operand in walk order until one answers true; answers
    // whether one did. The one loop of every walk over operands.
    template <class Visit> bool AnyChild(Visit visit) {
        const int32_t n = ChildCount();
        for (int32_t i = 0; i < n; i++) {
            EXPR* child = Child(i);
            if (child != nullptr && visit(*child))
                return true;
        }
        return false;
    }

    Meta meta;
    ValPtr result; // the node's current value (a value's own: its conversion to a forced type)
};

// Deletes the previous node in *slot and stores replacement when it is not null.
void expr_replace(ExprPtr* slot, ExprPtr replacement);
