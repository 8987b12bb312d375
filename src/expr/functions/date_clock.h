// CURDATE(), CURTIME() and NOW(): the current date and time in the server's time zone (taken
// from TZ). Each node reads the clock once per execution of its statement, at its first
// evaluation after Reset, so every row of one execution sees one time and a later execution a
// later one. CURDATE is midnight of today, CURTIME the seconds since midnight, NOW the local
// date and time.
//
// The clock is time() unless a test installs another through sql_clock_set.
//
// Threads: the installed clock is process-wide; one thread uses the engine. The nodes follow the
// rule of every node, one thread per tree.
#pragma once

#include <ctime>

#include "expr/expr.h"

using SqlClock = time_t (*)();

// Installs the clock the current date and time functions read (null: time()); returns the one
// installed before.
SqlClock sql_clock_set(SqlClock clock);

// The clock's time as the seconds of its local date and time (the fields of localtime_r in the
// zone TZ names); XTIME_NULL when they lie outside the calendar range.
xtime_t sql_clock_local_now();

// The shared body of the three: the time read in this execution and the result it gives.
class EXPR_CLOCK : public EXPR {
  public:
    ValPtr* ResultAddr() override { return &result; }
    bool AcceptsResultType() override { return true; }
    // Drops the time read, so the next evaluation reads the clock again.
    void Reset(ParamSource* params) override;
    int Eval() override;
    VAL_ENTRY* Result() override;
    int DeriveInfo(FieldInfo* info) override;
    EXPR* BuildExprItem(ExprStack& stack) override;
    void Dump(char* buffer, int* length) override;

  protected:
    EXPR_CLOCK(uint16_t code, FieldType type, const char* keyword, const char* class_name);

    bool has_time_ = false;

  private:
    FieldType type_;
    const char* keyword_;
    const char* class_name_;
    xtime_t now_ = XTIME_NULL;
};

template <class Self> class ClockFunc : public EXPR_CLOCK {
  public:
    using EXPR_CLOCK::EXPR_CLOCK;
    int Copy(ExprPtr* out, uint32_t mode) override {
        if (mode == COPY_PREPARE)
            return 0;
        return new_copy_node<Self>(out);
    }
};

class EXPR_SCALAR_CURDATE final : public ClockFunc<EXPR_SCALAR_CURDATE> {
  public:
    EXPR_SCALAR_CURDATE() : ClockFunc(Expr_SCALAR_CURDATE, FldType_Date, "CURDATE", "EXPR_SCALAR_CURDATE") {}
};

class EXPR_SCALAR_CURTIME final : public ClockFunc<EXPR_SCALAR_CURTIME> {
  public:
    EXPR_SCALAR_CURTIME() : ClockFunc(Expr_SCALAR_CURTIME, FldType_Time, "CURTIME", "EXPR_SCALAR_CURTIME") {}
};

// NOW() counts as a constant: once read, a node above it may keep its value for the execution.
class EXPR_SCALAR_NOW final : public ClockFunc<EXPR_SCALAR_NOW> {
  public:
    EXPR_SCALAR_NOW() : ClockFunc(Expr_SCALAR_NOW, FldType_Timestamp, "NOW", "EXPR_SCALAR_NOW") {}
    bool IsConstExpr() override { return true; }
    bool IsResultConst() override { return has_time_ && result != nullptr; }
};
