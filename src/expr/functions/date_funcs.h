// The date and time functions of the SQL dialect: one node class per function. The functions of
// one argument that take a date or a time apart (DAYNAME ... YEARBEG) share one body; what
// differs per function (keyword, result type, whether the argument is read as a time, the
// computation) is a row of the constant table in date_table.cpp, found by the node's type code.
// DATE, TIME, TIMESTAMPADD and TIMESTAMPDIFF take slots and have classes of their own; the
// current date and time (CURDATE, CURTIME, NOW) are in date_clock.h, DATEFMT in date_strftime.h.
//
// A value outside the calendar range (1900-01-01 to 3001-01-01 07:59:59), or a day that does
// not exist, gives NULL; only unknown interval codes and results that do not fit are errors.
//
// Threads: as every node, one thread per tree; time_to_tm's static result is read at once.
#pragma once

#include <ctime>

#include "expr/functions/call_text.h"
#include "expr/functions/num_base.h"

// One row of the one-argument date function table.
struct DateFuncDef {
    uint16_t code;
    const char* keyword;    // the name Dump writes
    const char* class_name; // the name in the build trace
    FieldType result;       // Int, Date or String
    bool time_arg;          // the argument is read as a time (GetTime), else as a date
    // Sets the node's result from the broken-down argument (a copy the computation may change).
    int (*compute)(EXPR& node, struct tm* tm);
};

// The row of a one-argument date function's type code; another code panics.
const DateFuncDef& date_func_def(uint16_t code);

// The interval keywords of TIMESTAMPADD and TIMESTAMPDIFF, codes 1 .. 8.
CodeKeywords interval_keywords();

// The shared body of the one-argument functions.
class EXPR_DATE_FUNC1 : public EXPR_UNARY_NUM {
  public:
    int DeriveInfo(FieldInfo* info) override;
    int Apply(VAL_ENTRY* val) override;
    EXPR* BuildExprItem(ExprStack& stack) override;
    void Dump(char* buffer, int* length) override;

  protected:
    explicit EXPR_DATE_FUNC1(uint16_t code) : EXPR_UNARY_NUM(code), def_(&date_func_def(code)) {}

  private:
    // DAYNAME and MONTHNAME: the width of the name of a constant argument, else of the longest.
    int DeriveNameWidth(FieldInfo* info);

    const DateFuncDef* def_;
};

template <class Self, uint16_t Code> class DateFunc1 : public EXPR_DATE_FUNC1 {
  public:
    DateFunc1() : EXPR_DATE_FUNC1(Code) {}
    int Copy(ExprPtr* out, uint32_t mode) override { return CopyAs<Self>(out, mode); }
};

class EXPR_SCALAR_DAYNAME final : public DateFunc1<EXPR_SCALAR_DAYNAME, Expr_SCALAR_DAYNAME> {};
class EXPR_SCALAR_DAYOFMONTH final : public DateFunc1<EXPR_SCALAR_DAYOFMONTH, Expr_SCALAR_DAYOFMONTH> {};
class EXPR_SCALAR_DAYOFWEEK final : public DateFunc1<EXPR_SCALAR_DAYOFWEEK, Expr_SCALAR_DAYOFWEEK> {};
class EXPR_SCALAR_DAYOFYEAR final : public DateFunc1<EXPR_SCALAR_DAYOFYEAR, Expr_SCALAR_DAYOFYEAR> {};
class EXPR_SCALAR_HOUR final : public DateFunc1<EXPR_SCALAR_HOUR, Expr_SCALAR_HOUR> {};
class EXPR_SCALAR_MINUTE final : public DateFunc1<EXPR_SCALAR_MINUTE, Expr_SCALAR_MINUTE> {};
class EXPR_SCALAR_MONTH final : public DateFunc1<EXPR_SCALAR_MONTH, Expr_SCALAR_MONTH> {};
class EXPR_SCALAR_MONTHBEG final : public DateFunc1<EXPR_SCALAR_MONTHBEG, Expr_SCALAR_MONTHBEG> {};
class EXPR_SCALAR_MONTHNAME final : public DateFunc1<EXPR_SCALAR_MONTHNAME, Expr_SCALAR_MONTHNAME> {};
class EXPR_SCALAR_QUARTER final : public DateFunc1<EXPR_SCALAR_QUARTER, Expr_SCALAR_QUARTER> {};
class EXPR_SCALAR_QUARTERBEG final : public DateFunc1<EXPR_SCALAR_QUARTERBEG, Expr_SCALAR_QUARTERBEG> {};
class EXPR_SCALAR_SECOND final : public DateFunc1<EXPR_SCALAR_SECOND, Expr_SCALAR_SECOND> {};
class EXPR_SCALAR_WEEK final : public DateFunc1<EXPR_SCALAR_WEEK, Expr_SCALAR_WEEK> {};
class EXPR_SCALAR_WEEKBEG final : public DateFunc1<EXPR_SCALAR_WEEKBEG, Expr_SCALAR_WEEKBEG> {};
class EXPR_SCALAR_YEAR final : public DateFunc1<EXPR_SCALAR_YEAR, Expr_SCALAR_YEAR> {};
class EXPR_SCALAR_YEARBEG final : public DateFunc1<EXPR_SCALAR_YEARBEG, Expr_SCALAR_YEARBEG> {};

// The shared shape of the functions of three numeric arguments: the operand and two slots.
class EXPR_DATE_FUNC3 : public EXPR_UNARY_NUM_MULTPARAM {
  public:
    int DeriveInfo(FieldInfo* info) override;
    EXPR* BuildExprItem(ExprStack& stack) override;
    void Dump(char* buffer, int* length) override;

  protected:
    EXPR_DATE_FUNC3(uint16_t code, FieldType result, const char* keyword, const char* class_name,
                    bool interval_first);

    // CheckArgs; true when the result is settled (an error in *rc, or NULL for a NULL argument).
    bool Settled(VAL_ENTRY* val, int* rc);
    // The three arguments read as Int.
    int Ints(VAL_ENTRY* val, int32_t* a, int32_t* b, int32_t* c);

    FieldType result_type_;

  private:
    const char* keyword_;
    const char* class_name_;
    bool interval_first_;
};

// DATE(year, month, day): midnight of that day; a year below 1900 gets 1900 added.
class EXPR_SCALAR_DATE final : public EXPR_DATE_FUNC3 {
  public:
    EXPR_SCALAR_DATE() : EXPR_DATE_FUNC3(Expr_SCALAR_DATE, FldType_Date, "DATE", "EXPR_SCALAR_DATE", false) {}
    int Copy(ExprPtr* out, uint32_t mode) override { return CopySlotsAs<EXPR_SCALAR_DATE>(out, mode); }
    int Apply(VAL_ENTRY* val) override;
};

// TIME(hour, minute, second): seconds since midnight.
class EXPR_SCALAR_TIME final : public EXPR_DATE_FUNC3 {
  public:
    EXPR_SCALAR_TIME() : EXPR_DATE_FUNC3(Expr_SCALAR_TIME, FldType_Time, "TIME", "EXPR_SCALAR_TIME", false) {}
    int Copy(ExprPtr* out, uint32_t mode) override { return CopySlotsAs<EXPR_SCALAR_TIME>(out, mode); }
    int Apply(VAL_ENTRY* val) override;
};

// TIMESTAMPADD(interval, n, t): t moved by n intervals; months and years on the calendar.
class EXPR_SCALAR_TIMESTAMPADD final : public EXPR_DATE_FUNC3 {
  public:
    EXPR_SCALAR_TIMESTAMPADD()
        : EXPR_DATE_FUNC3(Expr_SCALAR_TIMESTAMPADD, FldType_Timestamp, "TIMESTAMPADD",
                          "EXPR_SCALAR_TIMESTAMPADD", true) {}
    int Copy(ExprPtr* out, uint32_t mode) override {
        return CopySlotsAs<EXPR_SCALAR_TIMESTAMPADD>(out, mode);
    }
    int Apply(VAL_ENTRY* val) override;
};

// TIMESTAMPDIFF(interval, t1, t2): whole intervals from t1 to t2, truncated toward zero; a count
// beyond the Int range fails with "TIMESTAMPDIFF result out of range".
class EXPR_SCALAR_TIMESTAMPDIFF final : public EXPR_DATE_FUNC3 {
  public:
    EXPR_SCALAR_TIMESTAMPDIFF()
        : EXPR_DATE_FUNC3(Expr_SCALAR_TIMESTAMPDIFF, FldType_Int, "TIMESTAMPDIFF",
                          "EXPR_SCALAR_TIMESTAMPDIFF", true) {}
    int Copy(ExprPtr* out, uint32_t mode) override {
        return CopySlotsAs<EXPR_SCALAR_TIMESTAMPDIFF>(out, mode);
    }
    int Apply(VAL_ENTRY* val) override;
};
