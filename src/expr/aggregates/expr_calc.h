// The aggregate nodes AVG, MIN, MAX, SUM and COUNT (each optionally DISTINCT). The executor drives
// them row by row: it restarts them per group, clears their per-row mark, evaluates them, and for
// grouping stores each node's partial state in a fixed-width part of a temporary record, to read
// it back later either to go on accumulating or to combine several stored states of one group.
//
// calc_state: 0 accumulates row values; 1 combines stored states before the group's first record;
// 2 combines after it. In the combining states (and while a DISTINCT node combines its stored
// records, distinct_count) evaluating a row only recomputes the result from the combined state.
//
// Threads: as every node, one thread per tree.
#pragma once

#include <cstdint>

#include "expr/expr_unary.h"
#include "expr/values/val_entry.h"

struct CalcFold;

class EXPR_UNARY_CALC : public EXPR_UNARY {
  public:
    bool AcceptsResultType() override { return true; }
    // AVG, MIN, MAX and SUM drop their intermediate value; all start with an untyped NULL result
    // when they have none, no counted value and the row marked done.
    void Reset(ParamSource* params) override;
    // Restarts the node for a new group; combine: the group's stored states are read back.
    void ResetCalc(bool combine) override;
    // Clears the per-row mark only (the operand holds no aggregate).
    void ClearCalcDone() override;
    // COUNT: a missing or NULL result becomes 0; the others: a missing one becomes a NULL.
    VAL_ENTRY* Result() override;
    // Sets the result a set of no rows gives, whatever an earlier execution left: SUM the zero of
    // its operand's type (COUNT shows 0 through Result), the others NULL.
    int SetEmptyResult();
    int DeriveInfo(FieldInfo* info) override;
    // Never constant (a group's rows decide it), though the operand must be there.
    bool IsConstExpr() override;
    bool IsResultConst() override;
    // The value is the group's, never the current row's: it needs no row loaded, and over a FROM
    // subquery that delivered no row it is the empty set's value, which IF and IFNULL choose by.
    bool NeedsFieldData() override { return false; }
    // Lists the node itself: aggregates do not nest.
    void SetupCalcList(std::vector<EXPR_UNARY_CALC*>& list) override;
    // A DISTINCT aggregate answers its own operand; the others ask it.
    EXPR* DistinctCalcExpr() override;
    EXPR* BuildExprItem(ExprStack& stack) override;
    void Dump(char* buffer, int* length) override;

    // A node that took the row already (the query gives every row to each aggregate before any
    // column reads one) does not evaluate its operand again.
    int Eval() override;
    // The per-row step: takes the operand's value into the state once per row.
    int Apply(VAL_ENTRY* val) override;
    // Whether rows can fold straight into this node's stored state this execution (see
    // calc_fold.h), given the node's result type; fills plan when so.
    bool FoldPlan(const FieldInfo& result_info, CalcFold* plan);
    // Decodes a group's stored state (at `state`, as folds by plan keep it) into the node as the
    // result's decode and GetData leave it, when the node is still accumulating and its values
    // already have the plan's types; false, nothing changed, otherwise (the general decode then
    // sets the values up).
    bool LoadFolded(const CalcFold& plan, const uint8_t* state);
    // Takes a non-NULL row value into the state (when accumulating) and sets the result from it.
    virtual int Accumulate(VAL_ENTRY* val);
    // Bytes of the stored partial state: the count and (not COUNT) a value field of the
    // operand's storage length; -1 when the operand's type cannot be derived.
    virtual int CalcDataSize();
    // Reads the stored partial state at record + *offset into the node; *offset moves past it.
    virtual int GetData(const uint8_t* record, uint64_t* offset);
    // Writes the partial state at record + *offset; *offset moves past it.
    virtual int PutData(uint8_t* record, uint64_t* offset);

    int32_t calc_state = 0;
    int32_t calc_count = 0;
    bool calc_done = false;
    bool distinct = false;
    bool distinct_count = false;

  protected:
    explicit EXPR_UNARY_CALC(uint16_t code) : EXPR_UNARY(code) {}

    // The intermediate value slot (ires, ires1 for AVG); null for COUNT.
    virtual ValPtr* Intermediate() { return nullptr; }
    // Folds v into the intermediate value; both are non-NULL.
    virtual int Combine(VAL_ENTRY* v);
    // Sets the result from the state.
    virtual int Finish();

    // The Copy of class T: the operand by EXPR_UNARY's copy, then the DISTINCT flag.
    template <class T> int CopyCalc(ExprPtr* out, uint32_t mode) {
        int rc = CopyAs<T>(out, mode);
        if (rc == 0 && mode != COPY_PREPARE)
            static_cast<T*>(out->get())->distinct = distinct;
        return rc;
    }

    // The result type a setter converts to (FldType_Invalid: none).
    FieldType Forced() const { return static_cast<FieldType>(meta.info_type); }
    // The operand's type; a missing operand panics.
    int OperandInfo(FieldInfo* info);
    // Creates the intermediate value as a NULL of the operand's type when it is missing.
    int EnsureIntermediate();
    // Takes v into the intermediate value: a NULL v is ignored, a NULL intermediate becomes v.
    int TakeValue(VAL_ENTRY* v);
    // MIN and MAX: v replaces the intermediate value when it compares as want (-1 or 1) to it.
    int KeepExtreme(VAL_ENTRY* v, int want);

  private:
    // A DISTINCT node accumulating one record's rows: val equals the value already held (the
    // record's DISTINCT key), so it is not taken again.
    bool IsDuplicate(VAL_ENTRY* val);
    // The stored value part of GetData.
    int GetValuePart(const uint8_t* record, uint64_t* offset);
};

// AVG: the running sum in ires1, the divisor in ires2; an Int sum gives the truncated quotient.
class EXPR_CALC_AVG : public EXPR_UNARY_CALC {
  public:
    EXPR_CALC_AVG() : EXPR_UNARY_CALC(Expr_CALC_AVG) {}
    int Copy(ExprPtr* out, uint32_t mode) override { return CopyCalc<EXPR_CALC_AVG>(out, mode); }

    ValPtr ires1;
    ValPtr ires2;

  protected:
    ValPtr* Intermediate() override { return &ires1; }
    int Combine(VAL_ENTRY* v) override;
    int Finish() override;
};

// MIN and MAX: the extreme value so far in ires; ties keep the earlier value.
class EXPR_CALC_MIN : public EXPR_UNARY_CALC {
  public:
    EXPR_CALC_MIN() : EXPR_UNARY_CALC(Expr_CALC_MIN) {}
    int Copy(ExprPtr* out, uint32_t mode) override { return CopyCalc<EXPR_CALC_MIN>(out, mode); }

    ValPtr ires;

  protected:
    ValPtr* Intermediate() override { return &ires; }
    int Combine(VAL_ENTRY* v) override { return KeepExtreme(v, -1); }
};

class EXPR_CALC_MAX : public EXPR_UNARY_CALC {
  public:
    EXPR_CALC_MAX() : EXPR_UNARY_CALC(Expr_CALC_MAX) {}
    int Copy(ExprPtr* out, uint32_t mode) override { return CopyCalc<EXPR_CALC_MAX>(out, mode); }

    ValPtr ires;

  protected:
    ValPtr* Intermediate() override { return &ires; }
    int Combine(VAL_ENTRY* v) override { return KeepExtreme(v, 1); }
};

// SUM: the running sum in ires, zero before any row.
class EXPR_CALC_SUM : public EXPR_UNARY_CALC {
  public:
    EXPR_CALC_SUM() : EXPR_UNARY_CALC(Expr_CALC_SUM) {}
    int Copy(ExprPtr* out, uint32_t mode) override { return CopyCalc<EXPR_CALC_SUM>(out, mode); }

    ValPtr ires;

  protected:
    ValPtr* Intermediate() override { return &ires; }
    int Combine(VAL_ENTRY* v) override;
};

// COUNT: the number of non-NULL operand values; COUNT(*) counts over the Int literal 0.
class EXPR_CALC_COUNT : public EXPR_UNARY_CALC {
  public:
    EXPR_CALC_COUNT() : EXPR_UNARY_CALC(Expr_CALC_COUNT) {}
    int Copy(ExprPtr* out, uint32_t mode) override { return CopyCalc<EXPR_CALC_COUNT>(out, mode); }
    VAL_ENTRY* Result() override;
    int Accumulate(VAL_ENTRY* val) override;

  protected:
    int Finish() override;
};
