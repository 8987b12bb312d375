// EXPR_UNARY: the base of the nodes with one operand (negation, NOT, IS NULL, LIKE, aggregates,
// function nodes). It owns expr, evaluates it only when its inputs changed, hands its value to
// Apply and visits it in every recursive operation; an absent operand answers false.
//
// Threads: as every node, one thread per tree.
#pragma once

#include <new>

#include "expr/expr.h"
#include "expr/expr_status.h"

// Replaces *out by a fresh T(args...) for a copy; Q_NOMEMORY (reported) leaves *out null.
template <class T, class... A> int new_copy_node(ExprPtr* out, A... args) {
    out->reset();
    T* node = new (std::nothrow) T(args...);
    if (node == nullptr)
        return EXPR_FAIL(Q_NOMEMORY, nullptr);
    out->reset(node);
    return 0;
}

class EXPR_UNARY : public EXPR {
  public:
    ~EXPR_UNARY() override;

    ValPtr* ResultAddr() override;
    void Reset(ParamSource* params) override;
    int Eval() override;
    // Eval in two halves, for a caller that looks at the row's value before the node takes it: the
    // operand's value (evaluated unless its result is constant, a parameter resolved), then Apply
    // on it with the result marked evaluated. 0 or the failure.
    int EvalOperand(VAL_ENTRY** val);
    int ApplyOperand(VAL_ENTRY* val);
    VAL_ENTRY* Result() override;
    // The operand's result type.
    int DeriveInfo(FieldInfo* info) override;
    bool IsResultConst() override;
    // The operand, which may be absent.
    int32_t ChildCount() override;
    EXPR* Child(int32_t idx) override;
    ExprPtr Rewrite(EXPR* parent) override;
    bool Optimize(QueryHooks* query, IdxHdl occ) override;

    // Computes the result from the operand's value; called only by Eval (or ApplyOperand).
    virtual int Apply(VAL_ENTRY* val) = 0;

    ExprPtr expr;

  protected:
    explicit EXPR_UNARY(uint16_t code) : EXPR(code) {}

    // Writes the build trace line "<prefix><name>", then builds the operand from the stack (a
    // missing one panics "nexpr"); answers this node.
    EXPR* BuildOperand(ExprStack& stack, const char* name);
    // Writes prefix, then the operand's text.
    void DumpPrefix(char* buffer, int* length, const char* prefix);

    // The Copy of a concrete class T: a fresh T(args...) in *out (except COPY_PREPARE), then the
    // operand.
    template <class T, class... A> int CopyAs(ExprPtr* out, uint32_t mode, A... args) {
        if (mode == COPY_PREPARE)
            return CopyOperand(nullptr, mode);
        if (int rc = new_copy_node<T>(out, args...))
            return rc;
        return CopyOperand(out, mode);
    }

  private:
    // Copies the operand into the node in *out; on failure deletes it and leaves *out null.
    int CopyOperand(ExprPtr* out, uint32_t mode);
};
