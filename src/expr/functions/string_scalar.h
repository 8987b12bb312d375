// The string functions of one argument: ASCII, CHAR, LCASE, UCASE, LTRIM, RTRIM, SPACE and LENGTH.
// CHAR and SPACE take a number and give a string; ASCII and LENGTH give an Int (0 for a NULL
// string); the others give the operand's text changed. UCASE and LCASE pass an index key offer
// of their operand on as a case-folded key.
//
// Threads: as every node, one thread per tree.
#pragma once

#include "expr/functions/string_base.h"

// The functions whose result description is the operand's (LCASE, UCASE, LTRIM, RTRIM).
class EXPR_SCALAR_SAME_INFO : public EXPR_UNARY_STRING {
  public:
    int DeriveInfo(FieldInfo* info) override;

  protected:
    using EXPR_UNARY_STRING::EXPR_UNARY_STRING;
};

// UCASE and LCASE: the operand as key, compared case-folded.
class EXPR_SCALAR_CASE_FOLD : public EXPR_SCALAR_SAME_INFO {
  public:
    bool GetKeyInfo(OptimKeyInfo* key, IdxHdl occ) override;

  protected:
    using EXPR_SCALAR_SAME_INFO::EXPR_SCALAR_SAME_INFO;
};

// The shape every one-argument string function shares; derivation and evaluation are its own.
template <uint16_t Code, class Base = EXPR_UNARY_STRING> class EXPR_SCALAR_STRING1 : public Base {
  public:
    EXPR_SCALAR_STRING1() : Base(Code) {}
    bool AcceptsResultType() override { return true; }
};

class EXPR_SCALAR_ASCII : public EXPR_SCALAR_STRING1<Expr_SCALAR_ASCII> {
  public:
    int Copy(ExprPtr* out, uint32_t mode) override { return CopyAs<EXPR_SCALAR_ASCII>(out, mode); }
    int DeriveInfo(FieldInfo* info) override;
    EXPR* BuildExprItem(ExprStack& stack) override;
    void Dump(char* buffer, int* length) override;
    int Apply(VAL_ENTRY* val) override;
};

class EXPR_SCALAR_CHAR : public EXPR_SCALAR_STRING1<Expr_SCALAR_CHAR> {
  public:
    int Copy(ExprPtr* out, uint32_t mode) override { return CopyAs<EXPR_SCALAR_CHAR>(out, mode); }
    int DeriveInfo(FieldInfo* info) override;
    EXPR* BuildExprItem(ExprStack& stack) override;
    void Dump(char* buffer, int* length) override;
    int Apply(VAL_ENTRY* val) override;
};

class EXPR_SCALAR_LCASE : public EXPR_SCALAR_STRING1<Expr_SCALAR_LCASE, EXPR_SCALAR_CASE_FOLD> {
  public:
    int Copy(ExprPtr* out, uint32_t mode) override { return CopyAs<EXPR_SCALAR_LCASE>(out, mode); }
    EXPR* BuildExprItem(ExprStack& stack) override;
    void Dump(char* buffer, int* length) override;
    int Apply(VAL_ENTRY* val) override;
};

class EXPR_SCALAR_UCASE : public EXPR_SCALAR_STRING1<Expr_SCALAR_UCASE, EXPR_SCALAR_CASE_FOLD> {
  public:
    int Copy(ExprPtr* out, uint32_t mode) override { return CopyAs<EXPR_SCALAR_UCASE>(out, mode); }
    EXPR* BuildExprItem(ExprStack& stack) override;
    void Dump(char* buffer, int* length) override;
    int Apply(VAL_ENTRY* val) override;
};

class EXPR_SCALAR_LTRIM : public EXPR_SCALAR_STRING1<Expr_SCALAR_LTRIM, EXPR_SCALAR_SAME_INFO> {
  public:
    int Copy(ExprPtr* out, uint32_t mode) override { return CopyAs<EXPR_SCALAR_LTRIM>(out, mode); }
    EXPR* BuildExprItem(ExprStack& stack) override;
    void Dump(char* buffer, int* length) override;
    int Apply(VAL_ENTRY* val) override;
};

class EXPR_SCALAR_RTRIM : public EXPR_SCALAR_STRING1<Expr_SCALAR_RTRIM, EXPR_SCALAR_SAME_INFO> {
  public:
    int Copy(ExprPtr* out, uint32_t mode) override { return CopyAs<EXPR_SCALAR_RTRIM>(out, mode); }
    EXPR* BuildExprItem(ExprStack& stack) override;
    void Dump(char* buffer, int* length) override;
    int Apply(VAL_ENTRY* val) override;
};

// The longest text SPACE and REPEAT give.
inline constexpr int32_t STRING_RESULT_MAX = 1024;

class EXPR_SCALAR_SPACE : public EXPR_SCALAR_STRING1<Expr_SCALAR_SPACE> {
  public:
    int Copy(ExprPtr* out, uint32_t mode) override { return CopyAs<EXPR_SCALAR_SPACE>(out, mode); }
    int DeriveInfo(FieldInfo* info) override;
    EXPR* BuildExprItem(ExprStack& stack) override;
    void Dump(char* buffer, int* length) override;
    int Apply(VAL_ENTRY* val) override;
};

class EXPR_SCALAR_STRLEN : public EXPR_SCALAR_STRING1<Expr_SCALAR_STRLEN> {
  public:
    int Copy(ExprPtr* out, uint32_t mode) override { return CopyAs<EXPR_SCALAR_STRLEN>(out, mode); }
    int DeriveInfo(FieldInfo* info) override;
    EXPR* BuildExprItem(ExprStack& stack) override;
    void Dump(char* buffer, int* length) override;
    int Apply(VAL_ENTRY* val) override;
};
