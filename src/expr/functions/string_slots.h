// The string functions with parameter slots: INSERT, LEFT, LOCATE, REPEAT, REPLACE, RIGHT and
// SUBSTRING. The first SQL argument is the operand, the others fill the slots in order. Counts
// and positions are bytes, 1-based where SQL gives them; constant slots are checked already when
// the statement is prepared. LEFT and SUBSTRING from the first byte offer their column as a
// prefix key.
//
// Threads: as every node, one thread per tree.
#pragma once

#include "expr/functions/string_base.h"

// The width of the bytes p .. p + n - 1 of a text of width w: 0 when p is at or beyond w.
inline uint64_t substring_width(uint64_t w, uint64_t p, uint64_t n) {
    if (p >= w)
        return 0;
    return w - p < n ? w - p : n;
}

class EXPR_SCALAR_INSERT : public EXPR_UNARY_STRING_MULTPARAM {
  public:
    EXPR_SCALAR_INSERT();
    bool AcceptsResultType() override { return true; }
    int Copy(ExprPtr* out, uint32_t mode) override { return CopyAs<EXPR_SCALAR_INSERT>(out, mode); }
    int DeriveInfo(FieldInfo* info) override;
    EXPR* BuildExprItem(ExprStack& stack) override;
    void Dump(char* buffer, int* length) override;
    int Apply(VAL_ENTRY* val) override;
};

class EXPR_SCALAR_LEFT : public EXPR_UNARY_STRING_MULTPARAM {
  public:
    EXPR_SCALAR_LEFT();
    bool AcceptsResultType() override { return true; }
    int Copy(ExprPtr* out, uint32_t mode) override { return CopyAs<EXPR_SCALAR_LEFT>(out, mode); }
    int DeriveInfo(FieldInfo* info) override;
    bool GetKeyInfo(OptimKeyInfo* key, IdxHdl occ) override;
    EXPR* BuildExprItem(ExprStack& stack) override;
    void Dump(char* buffer, int* length) override;
    int Apply(VAL_ENTRY* val) override;
};

// LOCATE(find, s[, start]): the operand is find; pcount is the SQL argument count, 2 or 3.
class EXPR_SCALAR_LOCATE : public EXPR_UNARY_STRING_MULTPARAM {
  public:
    explicit EXPR_SCALAR_LOCATE(int32_t pcount);
    bool AcceptsResultType() override { return true; }
    int Copy(ExprPtr* out, uint32_t mode) override {
        return CopyAs<EXPR_SCALAR_LOCATE>(out, mode, count + 1);
    }
    int DeriveInfo(FieldInfo* info) override;
    EXPR* BuildExprItem(ExprStack& stack) override;
    void Dump(char* buffer, int* length) override;
    int Apply(VAL_ENTRY* val) override;
};

class EXPR_SCALAR_REPEAT : public EXPR_UNARY_STRING_MULTPARAM {
  public:
    EXPR_SCALAR_REPEAT();
    bool AcceptsResultType() override { return true; }
    int Copy(ExprPtr* out, uint32_t mode) override { return CopyAs<EXPR_SCALAR_REPEAT>(out, mode); }
    int DeriveInfo(FieldInfo* info) override;
    EXPR* BuildExprItem(ExprStack& stack) override;
    void Dump(char* buffer, int* length) override;
    int Apply(VAL_ENTRY* val) override;
};

class EXPR_SCALAR_REPLACE : public EXPR_UNARY_STRING_MULTPARAM {
  public:
    EXPR_SCALAR_REPLACE();
    bool AcceptsResultType() override { return true; }
    int Copy(ExprPtr* out, uint32_t mode) override { return CopyAs<EXPR_SCALAR_REPLACE>(out, mode); }
    int DeriveInfo(FieldInfo* info) override;
    EXPR* BuildExprItem(ExprStack& stack) override;
    void Dump(char* buffer, int* length) override;
    int Apply(VAL_ENTRY* val) override;
};

class EXPR_SCALAR_RIGHT : public EXPR_UNARY_STRING_MULTPARAM {
  public:
    EXPR_SCALAR_RIGHT();
    bool AcceptsResultType() override { return true; }
    int Copy(ExprPtr* out, uint32_t mode) override { return CopyAs<EXPR_SCALAR_RIGHT>(out, mode); }
    int DeriveInfo(FieldInfo* info) override;
    EXPR* BuildExprItem(ExprStack& stack) override;
    void Dump(char* buffer, int* length) override;
    int Apply(VAL_ENTRY* val) override;
};

class EXPR_SCALAR_SUBSTR : public EXPR_UNARY_STRING_MULTPARAM {
  public:
    EXPR_SCALAR_SUBSTR();
    bool AcceptsResultType() override { return true; }
    int Copy(ExprPtr* out, uint32_t mode) override { return CopyAs<EXPR_SCALAR_SUBSTR>(out, mode); }
    int DeriveInfo(FieldInfo* info) override;
    bool GetKeyInfo(OptimKeyInfo* key, IdxHdl occ) override;
    EXPR* BuildExprItem(ExprStack& stack) override;
    void Dump(char* buffer, int* length) override;
    int Apply(VAL_ENTRY* val) override;
};
