// EXPR_FTS: a full-text condition, column MATCHES search-text. The database's full-text index
// answers it, not the row loop: the node carries the column (name parts as written, resolved
// by the optimiser to a full-text item), the search argument (a string literal or a statement
// parameter), and how the condition joins the MATCHES conditions before it (AND, OR, under
// NOT); from these it builds the search text that the database receives. In the tree it
// evaluates to the constant that makes its surrounding condition true for every delivered row.
//
// The argument is placed inside parentheses in the search text; an argument whose parentheses
// do not balance is refused, so a bound value cannot change how the conditions around it
// combine.
//
// Threads: as every node, one thread per tree.
#pragma once

#include <cstdint>
#include <memory>

#include "expr/expr.h"
#include "expr/fts_setup.h"

// How the condition joins the ones before it (condition) and whether it stands under NOT
// (negated) come from the full-text walk (FtsCondition).
class EXPR_FTS : public EXPR, public FtsCondition {
  public:
    // The resolved column: database, table and full-text item index, all -1 until resolved.
    struct FieldHandle {
        int32_t db_idx = -1;
        int32_t table_idx = -1;
        int32_t item_idx = -1;
    };

    EXPR_FTS() : EXPR(Expr_FTS) {}
    ~EXPR_FTS() override;

    int Copy(ExprPtr* out, uint32_t mode) override;
    // Binds a placeholder argument to the statement's parameters; the result stays.
    void Reset(ParamSource* params) override;
    // The Int 1, or 0 under NOT, created once.
    int Eval() override;
    VAL_ENTRY* Result() override;
    int DeriveInfo(FieldInfo* info) override;
    bool IsConstExpr() override;
    bool IsResultConst() override;
    // A leaf of the full-text walk: listed with the walk's negation where a full-text condition
    // may stand, refused elsewhere.
    bool SetupFtsList(FtsList& list, FtsSetupState* state) override;
    EXPR* BuildExprItem(ExprStack& stack) override;
    void Dump(char* buffer, int* length) override;

    // Store a copy of the name part (null or empty: none).
    void SetOwner(const char* text);
    void SetTable(const char* text);
    void SetName(const char* text);
    // Replaces the search argument (not null).
    void SetArgument(ValPtr value);

    const FieldHandle& Field() const { return field_; }
    void SetField(const FieldHandle& field) { field_ = field; }
    const char* Owner() const { return owner_.get(); }
    const char* Table() const { return table_.get(); }
    // The column name part.
    const char* FldName() const { return name_.get(); }
    VAL_ENTRY* Argument() const { return argument.get(); }
    // The last text built, or null.
    const char* CondText() const { return cond_text_.get(); }

    // The search text of this condition for the database: the join prefix ("", "NOT ", "AND ",
    // "AND NOT ", "OR ", "OR NOT ") and the argument in parentheses. Null when the argument is
    // not a String, and when its parentheses do not balance (with the reason in q_info).
    const char* BuildCondText();

    // Whether text's parentheses balance: never closing below depth 0 and ending at 0.
    static bool ParensBalanced(const char* text);

    ValPtr argument;

  private:
    FieldHandle field_;
    std::unique_ptr<char[]> owner_;
    std::unique_ptr<char[]> table_;
    std::unique_ptr<char[]> name_;
    std::unique_ptr<char[]> cond_text_;
};
