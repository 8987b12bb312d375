// The pattern test x LIKE pattern [ESCAPE c], with its NOT flag. The pattern is a string literal or
// a statement parameter, held as a value node of its own; its type is checked when the statement
// is prepared and again at each evaluation, because a parameter is bound only then. Matching is
// exact byte by byte ('_' one byte, '%' any run, the escape byte quoting the next one); the
// backslash is the escape byte unless the statement names another.
//
// Threads: as every node, one thread per tree.
#pragma once

#include "expr/functions/string_base.h"
#include "expr/values/val_entry.h"

class EXPR_REL_LIKE : public EXPR_UNARY_STRING {
  public:
    explicit EXPR_REL_LIKE(bool not_flag = false, char escape = '\\')
        : EXPR_UNARY_STRING(Expr_REL_LIKE), not_flag(not_flag), escape(escape) {}

    int Copy(ExprPtr* out, uint32_t mode) override;
    // Binds a parameter pattern to the statement's value, then resets the subject.
    void Reset(ParamSource* params) override;
    int DeriveInfo(FieldInfo* info) override;
    // Constant only with a constant subject and a literal pattern: a parameter's pattern is known
    // at each execution, never when the statement is prepared.
    bool IsConstExpr() override;
    int Apply(VAL_ENTRY* val) override;
    // Pops the pattern (a value node), then the subject.
    EXPR* BuildExprItem(ExprStack& stack) override;
    EXPR* Negate(ExprStack& stack, EXPR* not_node) override;
    void Dump(char* buffer, int* length) override;
    // Offers the subject column of occ with this node as value, unless negated; the pattern is
    // judged later, by the optimiser.
    bool Optimize(QueryHooks* query, IdxHdl occ) override;

    // The pattern's text (a parameter: its bound value's; "" for a string without text), or null
    // when the pattern is not a string. No pattern panics "pattern".
    const char* PatternText();

    ValPtr pattern;
    bool not_flag = false;
    char escape = '\\'; // 0: no escape byte
};
