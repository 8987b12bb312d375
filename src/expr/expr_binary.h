// EXPR_BINARY: the base of the nodes with two operands (arithmetic, concatenation, logical
// operators, comparisons). It owns left and right, evaluates them only when their inputs changed,
// hands their values to Apply and visits them in every recursive operation, left first.
//
// Threads: as every node, one thread per tree.
#pragma once

#include <new>

#include "expr/expr.h"
#include "expr/expr_status.h"

class EXPR_BINARY : public EXPR {
  public:
    ~EXPR_BINARY() override;

    ValPtr* ResultAddr() override;
    void Reset(ParamSource* params) override;
    int Eval() override;
    VAL_ENTRY* Result() override;
    bool IsResultConst() override;
    // Left, then right; asking either panics unless both are there.
    int32_t ChildCount() override;
    EXPR* Child(int32_t idx) override;
    ExprPtr Rewrite(EXPR* parent) override;
    bool Optimize(QueryHooks* query, IdxHdl occ) override;

    // Computes the result from the operands' values; called only by Eval.
    virtual int Apply(VAL_ENTRY* lval, VAL_ENTRY* rval) = 0;

    // Store an operand, deleting the previous one; a null operand panics "pleft" / "pright".
    void SetLeft(ExprPtr node);
    void SetRight(ExprPtr node);

    ExprPtr left;
    ExprPtr right;

  protected:
    explicit EXPR_BINARY(uint16_t code) : EXPR(code) {}

    // Derives left into linfo and right into rinfo; the first nonzero status is returned. A
    // missing operand panics "Left()" / "Right()".
    int DeriveOperands(FieldInfo* linfo, FieldInfo* rinfo);
    // Writes the build trace line "<prefix><name>", then builds right and left from the stack
    // (a missing one panics "nexpr"); answers this node.
    EXPR* BuildOperands(ExprStack& stack, const char* name);
    // Writes "(" left " op " right ")".
    void DumpInfix(char* buffer, int* length, const char* op);

    // The Copy of a concrete class T: a fresh T in *out (except COPY_PREPARE), then the operands.
    template <class T> int CopyAs(ExprPtr* out, uint32_t mode) {
        if (mode == COPY_PREPARE)
            return CopyOperands(nullptr, mode);
        out->reset();
        T* node = new (std::nothrow) T();
        if (node == nullptr)
            return EXPR_FAIL(Q_NOMEMORY, nullptr);
        out->reset(node);
        return CopyOperands(out, mode);
    }

    // The operands; a missing one panics "left" / "right".
    EXPR& Left();
    EXPR& Right();

  private:
    // Copies both operands into the node in *out; on failure deletes it and leaves *out null.
    int CopyOperands(ExprPtr* out, uint32_t mode);
};
