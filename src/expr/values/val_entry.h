// VAL_ENTRY: a typed value of the SQL engine, and the value classes of each type.
//
// A value is itself an expression node (code Expr_VAL) whose value is the node: a literal stands
// in a tree as a leaf that is its own value. Values carry their NULL state (dates, times and
// timestamps also a no-date state and an explicit NULL), convert to other types, compare
// three-way and print themselves. They are created and reused in place by the set-up operations
// of val_setup.h, so a node's value object survives from row to row.
//
// Threads: a value belongs to the statement whose tree holds it; one thread uses it.
#pragma once

#include <cstdint>
#include <memory>

#include "expr/expr.h"

// Int and Double: the types whose values are plain numbers.
inline bool is_int_or_double(FieldType t) {
    return t == FldType_Int || t == FldType_Double;
}

// Date, Time and Timestamp: the types held as XTIME_VAL_ENTRY.
inline bool is_xtime_type(FieldType t) {
    return t == FldType_Date || t == FldType_Time || t == FldType_Timestamp;
}

class STRING_VAL_ENTRY;

// The flag byte of a value in a record field.
inline constexpr uint8_t Expr_NOT_NULL = 0;
inline constexpr uint8_t Expr_NULL_FLAG = 1;

// The plain value: type FldType_Invalid, always NULL.
class VAL_ENTRY : public EXPR {
  public:
    VAL_ENTRY() : VAL_ENTRY(FldType_Invalid) {}
    ~VAL_ENTRY() override;

    // --- Node operations answered by every value. ---
    bool AcceptsResultType() override;
    int Copy(ExprPtr* out, uint32_t mode) override;
    void Reset(ParamSource* params) override;
    int Eval() override;
    VAL_ENTRY* Result() override;
    int DeriveInfo(FieldInfo* info) override;
    bool IsConstExpr() override;
    bool IsResultConst() override;
    EXPR* BuildExprItem(ExprStack& stack) override;
    void Dump(char* buffer, int* length) override;

    // --- The operations values add, in slot order. ---
    virtual bool Null();
    // Whether the value counts as NULL when compared or combined with partner.
    virtual bool IsNullAgainst(VAL_ENTRY* partner);
    virtual void SetNull();
    // A NULL value becomes a non-NULL zero.
    virtual void ClearToZero();
    // NULL or zero.
    virtual bool IsFalse();
    // The value as a string value (the value itself; not owned by the caller).
    virtual int GetString(VAL_ENTRY** out);
    virtual int GetInt(int32_t* out);
    virtual int GetDouble(double* out);
    virtual int GetDate(xtime_t* out);
    virtual int GetTime(xtime_t* out);
    virtual int GetTimestamp(xtime_t* out);
    virtual int Add(VAL_ENTRY* right, ValPtr* result, FieldType type);
    virtual int Sub(VAL_ENTRY* right, ValPtr* result, FieldType type);
    virtual int Mul(VAL_ENTRY* right, ValPtr* result, FieldType type);
    virtual int Div(VAL_ENTRY* right, ValPtr* result, FieldType type);
    virtual int Cat(VAL_ENTRY* right, ValPtr* result, FieldType type);
    virtual int Neg(ValPtr* result, FieldType type);
    // Copies the value into *result converted to type (0: the own type).
    virtual int AssignTo(ValPtr* result, FieldType type);
    // Three-way comparison with right: *out -1, 0 or 1.
    virtual int Compare(VAL_ENTRY* right, int* out);

    FieldType ValType() const { return val_type; }

    // Whether AssignTo and the conversions treat the value as NULL: strings, ints and doubles
    // when NULL, dates only when made NULL explicitly, the plain value always.
    bool NullForAssign();

    // Creates or reuses *p as a NULL value of the type info describes.
    static int SetupVAL(ValPtr* p, const FieldInfo* info);

    // The record encoding: one field of 1 + size bytes at buf + *offset, a flag byte
    // (Expr_NOT_NULL or Expr_NULL_FLAG) and then size bytes (a string cut or zero-padded to size,
    // an Int in 4, a Double or a date type in 8, native byte order); *offset advances past it.
    // GetValue reads into val, which already has the field's type, and marks it loaded.
    static void PutValue(const VAL_ENTRY* val, uint8_t* buf, uint64_t* offset, uint64_t size);
    static void GetValue(VAL_ENTRY* val, const uint8_t* buf, uint64_t* offset, uint64_t size);

    // Stores a value of type (0: the form's natural type) in *result; panics when the value
    // cannot be set up. The NULL form has no natural type.
    static void SetResult(ValPtr* result, FieldType type);
    static void SetResult(ValPtr* result, FieldType type, int v);
    static void SetResult(ValPtr* result, FieldType type, double x);
    static void SetResult(ValPtr* result, FieldType type, DateVal d);
    static void SetResult(ValPtr* result, FieldType type, TimeVal t);
    static void SetResult(ValPtr* result, FieldType type, TimestampVal s);
    // From a value of another type than type; a NULL source gives the NULL form of type.
    static void SetResult(ValPtr* result, FieldType type, VAL_ENTRY* val);

    bool evaluated = false; // set by the Eval of the node that owns the value as its result
    bool loaded = false;    // read from a record buffer for the current row
    int null_flag = 1;

  protected:
    explicit VAL_ENTRY(FieldType type) : EXPR(Expr_VAL), val_type(type) {}

    // Writes the value's text for Dump and the build trace (never called when NULL).
    virtual void Text(char* buffer, int* length);
    // The type-specific tail of the build trace line.
    virtual void TraceItem();

  private:
    FieldType val_type;
};

// The longest text a string value holds: its storage length must fit the int of a FieldInfo. A
// longer text is refused as memory the engine does not have.
inline constexpr uint64_t STRING_VAL_MAX_LENGTH = INT32_MAX - 1;

class STRING_VAL_ENTRY : public VAL_ENTRY {
  public:
    STRING_VAL_ENTRY() : VAL_ENTRY(FldType_String) {}

    int DeriveInfo(FieldInfo* info) override;
    EXPR* BuildExprItem(ExprStack& stack) override;
    void SetNull() override;
    void ClearToZero() override;
    bool IsFalse() override;
    int GetString(VAL_ENTRY** out) override;
    int AssignTo(ValPtr* result, FieldType type) override;
    int Compare(VAL_ENTRY* right, int* out) override;

    // Stores at most n bytes of buffer, up to the first NUL among them; Q_NOMEMORY leaves the
    // value NULL.
    int SetData(const char* buffer, uint64_t n);
    // Stores n copies of fill (none for a NUL fill).
    int SetFill(char fill, uint64_t n);

    // In-place operations of the string functions. A null text counts as empty; positions and
    // lengths are bytes; Q_NOMEMORY leaves the value unchanged.
    int Cat(VAL_ENTRY* right, ValPtr* result, FieldType type) override;
    // Appends text.
    int Append(const char* text);
    // Replaces the n bytes from pos by text (appends when pos is at or beyond the end).
    int Replace(uint64_t pos, uint64_t n, const char* text);
    // Replaces every non-overlapping occurrence of pattern, from the left.
    int ReplaceAll(const char* pattern, const char* replacement);
    // Keeps the first n bytes; answers the buffer (null when there is none).
    const char* Truncate(uint64_t n);
    // Keeps the last n bytes.
    void KeepRight(uint64_t n);
    // Keeps n bytes from pos (nothing when pos is at or beyond the end).
    void Substring(uint64_t pos, uint64_t n);
    // Remove leading / trailing blanks (0x20 only).
    void TrimLeft();
    void TrimRight();
    // The first position of text at or after start, or -1.
    int32_t Find(const char* text, uint64_t start);
    // Case conversion through the character set's tables.
    void Upshift();
    void Downshift();
    // The declared width, else the length.
    uint64_t DisplayWidth() const { return width != 0 ? width : length; }
    // LIKE pattern match of the text (escape: the escape byte, NUL for none).
    bool Like(const char* pattern, char escape);
    // The text, "" when there is no buffer.
    const char* Text() const { return sv ? sv : ""; }

    char* sv = nullptr; // the text with its terminator; points into the owned buffer
    uint64_t length = 0;
    uint64_t capacity = 0; // bytes of the buffer, terminator included
    uint64_t width = 0;    // declared display width, 0 for none

  protected:
    void Text(char* buffer, int* length) override;
    void TraceItem() override;

  private:
    // Makes room for a text of n bytes by the buffer rule; false after Q_NOMEMORY.
    bool Reserve(uint64_t n);
    // Makes room for needed bytes (terminator included) keeping the text; false after Q_NOMEMORY
    // with the value unchanged.
    bool Grow(uint64_t needed);

    std::unique_ptr<char[]> buf_;
};

class INT_VAL_ENTRY : public VAL_ENTRY {
  public:
    INT_VAL_ENTRY() : VAL_ENTRY(FldType_Int) {}

    int DeriveInfo(FieldInfo* info) override;
    void ClearToZero() override;
    bool IsFalse() override;
    int GetInt(int32_t* out) override;
    int GetDouble(double* out) override;
    int GetDate(xtime_t* out) override;
    int GetTime(xtime_t* out) override;
    int GetTimestamp(xtime_t* out) override;
    int AssignTo(ValPtr* result, FieldType type) override;
    int Compare(VAL_ENTRY* right, int* out) override;

    int32_t value = 0;

  protected:
    void Text(char* buffer, int* length) override;
    void TraceItem() override;
};

class DOUBLE_VAL_ENTRY : public VAL_ENTRY {
  public:
    DOUBLE_VAL_ENTRY() : VAL_ENTRY(FldType_Double) {}

    int DeriveInfo(FieldInfo* info) override;
    void ClearToZero() override;
    bool IsFalse() override;
    int GetInt(int32_t* out) override;
    int GetDouble(double* out) override;
    int GetDate(xtime_t* out) override;
    int GetTime(xtime_t* out) override;
    int GetTimestamp(xtime_t* out) override;
    int AssignTo(ValPtr* result, FieldType type) override;
    int Compare(VAL_ENTRY* right, int* out) override;

    double value = 0.0;

  protected:
    void Text(char* buffer, int* length) override;
    void TraceItem() override;
};

// What dates, times and timestamps share: seconds, the no-date value and the explicit NULL.
class XTIME_VAL_ENTRY : public VAL_ENTRY {
  public:
    bool Null() override;
    bool IsNullAgainst(VAL_ENTRY* partner) override;
    void SetNull() override;
    void ClearToZero() override;
    bool IsFalse() override;
    int GetInt(int32_t* out) override;
    int GetDouble(double* out) override;
    int GetDate(xtime_t* out) override;
    int GetTime(xtime_t* out) override;
    int GetTimestamp(xtime_t* out) override;
    int AssignTo(ValPtr* result, FieldType type) override;
    int Compare(VAL_ENTRY* right, int* out) override;

    // Stores seconds as a non-NULL value (the no-date value gives a no-date value).
    void Set(xtime_t secs);

    xtime_t value = XTIME_NULL;
    int explicit_null = 0;

  protected:
    explicit XTIME_VAL_ENTRY(FieldType type) : VAL_ENTRY(type) {}

    void Text(char* buffer, int* length) override;
    void TraceItem() override;
    // Stores the value in *result through the SetResult form of the own type.
    virtual void StoreAs(ValPtr* result, FieldType type) = 0;
    virtual const char* ClassName() const = 0;
};

class DATE_VAL_ENTRY : public XTIME_VAL_ENTRY {
  public:
    DATE_VAL_ENTRY() : XTIME_VAL_ENTRY(FldType_Date) {}

    int DeriveInfo(FieldInfo* info) override;
    int GetInt(int32_t* out) override;
    int GetDouble(double* out) override;

  protected:
    void StoreAs(ValPtr* result, FieldType type) override;
    const char* ClassName() const override;
};

class TIME_VAL_ENTRY : public XTIME_VAL_ENTRY {
  public:
    TIME_VAL_ENTRY() : XTIME_VAL_ENTRY(FldType_Time) {}

    int DeriveInfo(FieldInfo* info) override;

  protected:
    void StoreAs(ValPtr* result, FieldType type) override;
    const char* ClassName() const override;
};

class TIMESTAMP_VAL_ENTRY : public XTIME_VAL_ENTRY {
  public:
    TIMESTAMP_VAL_ENTRY() : XTIME_VAL_ENTRY(FldType_Timestamp) {}

    int DeriveInfo(FieldInfo* info) override;

  protected:
    void StoreAs(ValPtr* result, FieldType type) override;
    const char* ClassName() const override;
};

// A statement parameter placeholder ("?"), numbered by the parser and bound to the client's value
// at each execution. Bound, every value operation answers for the bound value; unbound it is NULL,
// refuses every conversion and operator, and describes itself as FldType_Param. null_flag is 1
// until the placeholder has a number.
class PARAM_VAL_ENTRY : public VAL_ENTRY {
  public:
    PARAM_VAL_ENTRY() : VAL_ENTRY(FldType_Param) {}

    // Drops the bound value and binds the statement's value of param_no; a value the statement
    // cannot supply leaves the placeholder unbound. Nothing without a statement.
    void Reset(ParamSource* params) override;
    VAL_ENTRY* Result() override;
    int DeriveInfo(FieldInfo* info) override;
    void Dump(char* buffer, int* length) override;

    bool Null() override;
    bool IsNullAgainst(VAL_ENTRY* partner) override;
    void SetNull() override;
    void ClearToZero() override;
    bool IsFalse() override;
    int GetString(VAL_ENTRY** out) override;
    int GetInt(int32_t* out) override;
    int GetDouble(double* out) override;
    int GetDate(xtime_t* out) override;
    int GetTime(xtime_t* out) override;
    int GetTimestamp(xtime_t* out) override;
    int Add(VAL_ENTRY* right, ValPtr* result, FieldType type) override;
    int Sub(VAL_ENTRY* right, ValPtr* result, FieldType type) override;
    int Mul(VAL_ENTRY* right, ValPtr* result, FieldType type) override;
    int Div(VAL_ENTRY* right, ValPtr* result, FieldType type) override;
    int Cat(VAL_ENTRY* right, ValPtr* result, FieldType type) override;
    int Neg(ValPtr* result, FieldType type) override;
    // A placeholder of the same number, bound to its own copy (converted to type) of the bound
    // value; unbound when this one is.
    int AssignTo(ValPtr* result, FieldType type) override;
    int Compare(VAL_ENTRY* right, int* out) override;

    void SetParamNo(int32_t n);

    ValPtr bound; // the value bound for the current execution, or null
    int32_t param_no = 0;

  protected:
    void TraceItem() override;
};

// Null of a value handed in as const: Null does not change a value, but the value classes do not
// declare it const.
inline bool value_is_null(const VAL_ENTRY* v) {
    return const_cast<VAL_ENTRY*>(v)->Null();
}

// The bound value of a bound placeholder, else v itself. Inline: every operator asks it of each
// operand on every row.
inline VAL_ENTRY* resolve_param(VAL_ENTRY* v) {
    if (v != nullptr && v->ValType() == FldType_Param) {
        VAL_ENTRY* bound = static_cast<PARAM_VAL_ENTRY*>(v)->bound.get();
        if (bound != nullptr)
            return bound;
    }
    return v;
}

// The standard descriptions of the types; a null info panics "info".
void set_int_info(FieldInfo* info);
void set_double_info(FieldInfo* info);
void set_date_info(FieldInfo* info);
void set_time_info(FieldInfo* info);
void set_timestamp_info(FieldInfo* info);
// String of the value's length (0 without a value).
void set_string_info(FieldInfo* info, const STRING_VAL_ENTRY* value);
// The standard description of type 3..7; false for any other type.
bool set_standard_info(FieldInfo* info, FieldType type);
