// The values of CALCULATE rules: DbCalcCol, one aggregate (COUNT, SUM, AVG, MIN, MAX) over a
// result column, and DbBreakCol, one BREAK ON column, whose value is the previous row's value of
// the column it names. Both belong to a CalcRule, which creates them (CalcRule::AddCalcCol,
// CalcRule::AddBreakCol), keeps them in script order and destroys them with itself.
//
// Threads: single-threaded, like the engine.
#pragma once

#include <cstdint>
#include <string>

#include "report/odbc/value.h"
#include "report/odbc/value_accum.h"

namespace rpt {

class CalcRule;
class DbColumn;

// The links of an aggregate or break column in its rule's list (the rule keeps first and last).
template <typename T> class RuleListLinks {
  public:
    T* Next() const { return next_; }
    T* Prev() const { return prev_; }

  protected:
    void LinkLast(T*& first, T*& last) {
        T* self = static_cast<T*>(this);
        prev_ = last;
        if (last != nullptr)
            last->next_ = self;
        else
            first = self;
        last = self;
    }
    void Unlink(T*& first, T*& last) {
        (prev_ ? prev_->next_ : first) = next_;
        (next_ ? next_->prev_ : last) = prev_;
        prev_ = next_ = nullptr;
    }

  private:
    T* prev_ = nullptr;
    T* next_ = nullptr;
};

// The script's reference to a result column: by name or by number, only one of the two.
class DbColRef {
  public:
    void SetIdent(const char* ident);
    void SetColIdx(int idx);
    const char* Ident() const { return has_ident_ ? ident_.c_str() : nullptr; }
    int ColIdx() const { return col_idx_; }

  protected:
    // Resolves the reference against the rule's statement: 0, or -1 with "column not found".
    int Resolve(CalcRule& rule);
    void Forget() { col_idx_ = -1; }

  private:
    std::string ident_;
    bool has_ident_ = false;
    int col_idx_ = -1;
    bool by_number_ = false;
};

class DbCalcCol : public DbValue, public DbColRef, public RuleListLinks<DbCalcCol> {
  public:
    ~DbCalcCol() override;

    void Clear() override;
    const char* Title() const override;
    int SqlType() const override;
    int Precision() const override;
    int Scale() const override;
    int Nullable() const override;
    int DispWidth() const override;
    void SetDispWidth(int /*width*/) override {}
    // COUNT: the count; SUM, MIN, MAX: the accumulated value; AVG: sum / count in a buffer of
    // this object, valid until the next call.
    const void* Val() override;
    void* ValPtr() override { return acc_.Buf(); }
    int ValType() const override;
    int ValSize() const override { return acc_.Size(); }
    int64_t ValLen() const override { return acc_.Len(); }

    // When the statement has a result: resolves the column and prepares the accumulator. 0 or -1.
    int Bind();
    // After the rule's break line: nothing accumulated, NULL.
    void Reset();

    CalcRule& Rule() const { return *rule_; }
    int Count() const { return acc_.Count(); }

  private:
    friend class CalcRule;
    explicit DbCalcCol(CalcRule& rule);
    // The referenced result column (the reference must be resolved).
    DbColumn& Col() const;

    CalcRule* rule_;
    CalcAccumulator acc_;
};

class DbBreakCol : public DbValue, public DbColRef, public RuleListLinks<DbBreakCol> {
  public:
    ~DbBreakCol() override;

    const char* Title() const override { return nullptr; }
    int SqlType() const override;
    int Precision() const override;
    int Scale() const override;
    int Nullable() const override;
    int DispWidth() const override;
    void SetDispWidth(int /*width*/) override {}
    // The referenced column's previous value.
    const void* Val() override;
    int ValType() const override;
    int ValSize() const override;
    int64_t ValLen() const override;

    // When the statement has a result: resolves the column, takes its format and marks it as
    // named by a BREAK ON. 0 or -1.
    int Bind();
    // The next break column of the same rule that names the same result column, or null.
    DbBreakCol* NextForColumn() const;

    bool Marked() const { return (marks_ & 1) != 0; }
    void SetMark() { marks_ |= 1; }
    void ClearMark() { marks_ &= ~1; }

    CalcRule& Rule() const { return *rule_; }

  private:
    friend class CalcRule;
    explicit DbBreakCol(CalcRule& rule);
    DbColumn& Col() const;

    CalcRule* rule_;
    int marks_ = 0;
};

} // namespace rpt
