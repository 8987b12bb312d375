// EXPR_UNARY_MULTPARAM: the base of the nodes with more than one argument (multi-argument
// functions, CONVERT, IF, IFNULL, BETWEEN, IN). The first argument is the operand expr; the
// further ones sit in typed slots that are checked when the statement is prepared (against the
// derived type; an unbound "?" passes) and when it is evaluated (against the value's type).
//
// Threads: as every node, one thread per tree.
#pragma once

#include <memory>

#include "expr/expr_unary.h"
#include "expr/values/val_entry.h"

struct PARAM {
    // The type a slot requires of its argument.
    enum : int32_t {
        Type_Invalid = 0, // not set up
        Type_Any = 1,
        Type_String = 2,
        Type_Numeric = 3, // Int, Double, Date, Time, Timestamp
        Type_Int = 4,
        Type_Double = 5, // Double only
        Type_Date = 6,
        Type_Time = 7,
        Type_Timestamp = 8,
    };

    ExprPtr expr;
    int32_t type = Type_Invalid;
};

class EXPR_UNARY_MULTPARAM : public EXPR_UNARY {
  public:
    EXPR_UNARY_MULTPARAM(uint16_t code, int32_t n);

    void Reset(ParamSource* params) override;
    // Comparison mode (first slot Type_Any) or function mode, by the first slot.
    int DeriveInfo(FieldInfo* info) override;
    bool IsResultConst() override;
    // The slots in order (an empty one panics), then the operand, which may be absent.
    int32_t ChildCount() override;
    EXPR* Child(int32_t idx) override;
    bool Optimize(QueryHooks* query, IdxHdl occ) override;
    int Apply(VAL_ENTRY* val) override;

    EXPR* Param(int32_t idx);
    // The slot's value, a bound placeholder giving its bound value.
    VAL_ENTRY* ParamValue(int32_t idx);
    void SetParam(int32_t idx, ExprPtr node);
    void SetParamType(int32_t idx, int32_t type);
    // Evaluates every slot in order and checks its value; stops at the first failure.
    int EvalParam();
    bool AnyParamNull();
    bool AllParamsConst();
    bool AnyParamCorrelated();
    bool AnyParamRefersToOcc(const IdxHdl* occ);
    // Slot 0's (slot 1's) current value when its expression's result is constant, else null.
    VAL_ENTRY* ConstParam0();
    VAL_ENTRY* ConstParam1();
    // Appends the FROM entries of every slot, in slot order (the operand is not visited).
    void SetupOccListParams(std::vector<IdxHdl>& list);

    std::unique_ptr<PARAM[]> param; // null when count is 0
    int32_t count = 0;

  protected:
    // The Copy of a node whose fresh copy is already in *out (nothing there for COPY_PREPARE):
    // slots with their types, then the operand.
    int CopySlots(ExprPtr* out, uint32_t mode);
    // The Copy of a concrete class T: a fresh T in *out (except COPY_PREPARE), then CopySlots.
    template <class T> int CopySlotsAs(ExprPtr* out, uint32_t mode) {
        if (mode != COPY_PREPARE) {
            if (int rc = new_copy_node<T>(out))
                return rc;
        }
        return CopySlots(out, mode);
    }
    // Writes the build trace line, pops the slots last to first, then the operand.
    EXPR* BuildSlots(ExprStack& stack, const char* name);

  private:
    PARAM& Slot(int32_t idx);
    // The slot's expression; an empty slot panics "param[idx].expr".
    EXPR& Filled(int32_t idx);
    // The value of slot idx when its result is constant; an empty slot panics empty_text.
    VAL_ENTRY* ConstParam(int32_t idx, const char* empty_text);
    int DeriveCompare(FieldInfo* info);
    int DeriveFunction(FieldInfo* info);
};

// Whether a value or derived type t is accepted by a slot of the given PARAM type; the message
// for a refusal in *message.
bool param_type_accepts(int32_t slot_type, FieldType t, const char** message);
