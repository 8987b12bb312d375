// The numeric scalar functions of the SQL dialect: one node class per function. The classes with
// one argument (ABS ... TAN) and with two (ATAN2, BAND, BIT, DIV, MOD, POWER, ROUND, TRUNCATE)
// share one body each; what differs per function (keyword, result type, computation) is a row
// of the constant table in num_table.cpp, found by the node's type code. PI and RAND have
// classes of their own.
//
// Threads: as every node, one thread per tree; RAND's generator is process-wide (num_rand.h).
#pragma once

#include "expr/functions/num_base.h"

inline constexpr double kPi = 3.141592653589793;

// The arguments as read from the values (a is the operand, b the slot's value) and the result.
struct NumIn {
    double a = 0.0, b = 0.0;
    int32_t ai = 0, bi = 0; // GetInt of the same values
};
struct NumOut {
    double d = 0.0; // the result of a Double function
    int32_t i = 0;  // the result of an Int function
};

// One row of the function table.
struct NumFuncDef {
    uint16_t code;
    const char* keyword;    // the first SQL spelling: the one Dump writes
    const char* class_name; // the name in the build trace
    FieldType result;       // FldType_Int or FldType_Double
    // The computation over checked, non-NULL arguments; a failure is reported through EXPR_FAIL.
    // Null for PI and RAND.
    int (*compute)(const NumIn& in, NumOut* out);
};

// The row of a numeric function's type code; another code panics.
const NumFuncDef& num_func_def(uint16_t code);

// The computations of the table, by idea: num_trig.cpp, num_arith.cpp, num_round.cpp.
int num_abs(const NumIn& in, NumOut* out);
int num_acos(const NumIn& in, NumOut* out);
int num_asin(const NumIn& in, NumOut* out);
int num_atan(const NumIn& in, NumOut* out);
int num_atan2(const NumIn& in, NumOut* out);
int num_band(const NumIn& in, NumOut* out);
int num_bit(const NumIn& in, NumOut* out);
int num_ceil(const NumIn& in, NumOut* out);
int num_cos(const NumIn& in, NumOut* out);
int num_cot(const NumIn& in, NumOut* out);
int num_deg(const NumIn& in, NumOut* out);
int num_div(const NumIn& in, NumOut* out);
int num_exp(const NumIn& in, NumOut* out);
int num_floor(const NumIn& in, NumOut* out);
int num_log(const NumIn& in, NumOut* out);
int num_log10(const NumIn& in, NumOut* out);
int num_mod(const NumIn& in, NumOut* out);
int num_pow(const NumIn& in, NumOut* out);
int num_rad(const NumIn& in, NumOut* out);
int num_round(const NumIn& in, NumOut* out);
int num_sign(const NumIn& in, NumOut* out);
int num_sin(const NumIn& in, NumOut* out);
int num_sqrt(const NumIn& in, NumOut* out);
int num_tan(const NumIn& in, NumOut* out);
int num_trunc(const NumIn& in, NumOut* out);

// x rounded (round true, halves away from zero) or cut toward zero to n decimal digits; n < 0
// works left of the point.
double num_round_digits(double x, int32_t n, bool round);

// Writes "keyword(operand)", or "keyword(operand, second)" when second is not null; a missing
// operand panics "Expr()".
void num_dump_call(char* buffer, int* length, const char* keyword, EXPR* operand, EXPR* second);

// The shared body of the one-argument functions.
class EXPR_NUM_FUNC1 : public EXPR_UNARY_NUM {
  public:
    int DeriveInfo(FieldInfo* info) override;
    int Apply(VAL_ENTRY* val) override;
    EXPR* BuildExprItem(ExprStack& stack) override;
    void Dump(char* buffer, int* length) override;

  protected:
    explicit EXPR_NUM_FUNC1(uint16_t code) : EXPR_UNARY_NUM(code), def_(&num_func_def(code)) {}

  private:
    const NumFuncDef* def_;
};

// The shared body of the two-argument functions: the operand and one numeric slot.
class EXPR_NUM_FUNC2 : public EXPR_UNARY_NUM_MULTPARAM {
  public:
    int DeriveInfo(FieldInfo* info) override;
    int Apply(VAL_ENTRY* val) override;
    EXPR* BuildExprItem(ExprStack& stack) override;
    void Dump(char* buffer, int* length) override;

  protected:
    explicit EXPR_NUM_FUNC2(uint16_t code) : EXPR_UNARY_NUM_MULTPARAM(code, 1), def_(&num_func_def(code)) {}

  private:
    const NumFuncDef* def_;
};

template <class Self, uint16_t Code> class NumFunc1 : public EXPR_NUM_FUNC1 {
  public:
    NumFunc1() : EXPR_NUM_FUNC1(Code) {}
    int Copy(ExprPtr* out, uint32_t mode) override { return CopyAs<Self>(out, mode); }
};

template <class Self, uint16_t Code> class NumFunc2 : public EXPR_NUM_FUNC2 {
  public:
    NumFunc2() : EXPR_NUM_FUNC2(Code) {}
    int Copy(ExprPtr* out, uint32_t mode) override { return CopySlotsAs<Self>(out, mode); }
};

class EXPR_SCALAR_ABS final : public NumFunc1<EXPR_SCALAR_ABS, Expr_SCALAR_ABS> {};
class EXPR_SCALAR_ACOS final : public NumFunc1<EXPR_SCALAR_ACOS, Expr_SCALAR_ACOS> {};
class EXPR_SCALAR_ASIN final : public NumFunc1<EXPR_SCALAR_ASIN, Expr_SCALAR_ASIN> {};
class EXPR_SCALAR_ATAN final : public NumFunc1<EXPR_SCALAR_ATAN, Expr_SCALAR_ATAN> {};
class EXPR_SCALAR_CEIL final : public NumFunc1<EXPR_SCALAR_CEIL, Expr_SCALAR_CEIL> {};
class EXPR_SCALAR_COS final : public NumFunc1<EXPR_SCALAR_COS, Expr_SCALAR_COS> {};
class EXPR_SCALAR_COT final : public NumFunc1<EXPR_SCALAR_COT, Expr_SCALAR_COT> {};
class EXPR_SCALAR_DEG final : public NumFunc1<EXPR_SCALAR_DEG, Expr_SCALAR_DEG> {};
class EXPR_SCALAR_EXP final : public NumFunc1<EXPR_SCALAR_EXP, Expr_SCALAR_EXP> {};
class EXPR_SCALAR_FLOOR final : public NumFunc1<EXPR_SCALAR_FLOOR, Expr_SCALAR_FLOOR> {};
class EXPR_SCALAR_LOG final : public NumFunc1<EXPR_SCALAR_LOG, Expr_SCALAR_LOG> {};
class EXPR_SCALAR_LOG10 final : public NumFunc1<EXPR_SCALAR_LOG10, Expr_SCALAR_LOG10> {};
class EXPR_SCALAR_RAD final : public NumFunc1<EXPR_SCALAR_RAD, Expr_SCALAR_RAD> {};
class EXPR_SCALAR_SIGN final : public NumFunc1<EXPR_SCALAR_SIGN, Expr_SCALAR_SIGN> {};
class EXPR_SCALAR_SIN final : public NumFunc1<EXPR_SCALAR_SIN, Expr_SCALAR_SIN> {};
class EXPR_SCALAR_SQRT final : public NumFunc1<EXPR_SCALAR_SQRT, Expr_SCALAR_SQRT> {};
class EXPR_SCALAR_TAN final : public NumFunc1<EXPR_SCALAR_TAN, Expr_SCALAR_TAN> {};

class EXPR_SCALAR_ATAN2 final : public NumFunc2<EXPR_SCALAR_ATAN2, Expr_SCALAR_ATAN2> {};
class EXPR_SCALAR_BAND final : public NumFunc2<EXPR_SCALAR_BAND, Expr_SCALAR_BAND> {};
class EXPR_SCALAR_BIT final : public NumFunc2<EXPR_SCALAR_BIT, Expr_SCALAR_BIT> {};
class EXPR_SCALAR_DIV final : public NumFunc2<EXPR_SCALAR_DIV, Expr_SCALAR_DIV> {};
class EXPR_SCALAR_MOD final : public NumFunc2<EXPR_SCALAR_MOD, Expr_SCALAR_MOD> {};
class EXPR_SCALAR_POW final : public NumFunc2<EXPR_SCALAR_POW, Expr_SCALAR_POW> {};
class EXPR_SCALAR_ROUND final : public NumFunc2<EXPR_SCALAR_ROUND, Expr_SCALAR_ROUND> {};
class EXPR_SCALAR_TRUNC final : public NumFunc2<EXPR_SCALAR_TRUNC, Expr_SCALAR_TRUNC> {};

// PI(): no argument; a constant once evaluated.
class EXPR_SCALAR_PI final : public EXPR {
  public:
    EXPR_SCALAR_PI() : EXPR(Expr_SCALAR_PI) {}

    ValPtr* ResultAddr() override { return &result; }
    bool AcceptsResultType() override { return true; }
    int Copy(ExprPtr* out, uint32_t mode) override;
    void Reset(ParamSource*) override {}
    int Eval() override;
    VAL_ENTRY* Result() override;
    int DeriveInfo(FieldInfo* info) override;
    bool IsConstExpr() override { return true; }
    bool IsResultConst() override { return result != nullptr; }
    EXPR* BuildExprItem(ExprStack& stack) override;
    void Dump(char* buffer, int* length) override;
};

// RAND() and RAND(seed): count is the number of arguments written (0 or 1). Never constant:
// every evaluation draws anew; a seed that is not NULL reseeds the process-wide generator.
class EXPR_SCALAR_RAND final : public EXPR_UNARY_NUM {
  public:
    explicit EXPR_SCALAR_RAND(int32_t count = 0);

    int Copy(ExprPtr* out, uint32_t mode) override { return CopyAs<EXPR_SCALAR_RAND>(out, mode, count); }
    int Eval() override;
    int DeriveInfo(FieldInfo* info) override;
    bool IsConstExpr() override { return false; }
    bool IsResultConst() override { return false; }
    int Apply(VAL_ENTRY* val) override;
    EXPR* BuildExprItem(ExprStack& stack) override;
    void Dump(char* buffer, int* length) override;

    int32_t count;

  private:
    // Stores the generator's next number divided by 32767 as the result.
    int Draw();
};
