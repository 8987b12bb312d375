// The abstract bases of the string functions: EXPR_UNARY_STRING for those with one argument (and
// the LIKE predicate), EXPR_UNARY_STRING_MULTPARAM for those with parameter slots (and date
// formatting). Each gives the argument check every Apply of its functions starts with: a NULL
// argument makes the result a NULL string, an operand that is not a string is refused. The free
// helpers below are what the concrete functions share: starting a result from the operand's
// text, reading slots, describing string results and writing the call text.
//
// Threads: as every node, one thread per tree.
#pragma once

#include <cstdint>

#include "expr/expr_multparam.h"
#include "expr/expr_unary.h"

class STRING_VAL_ENTRY;

class EXPR_UNARY_STRING : public EXPR_UNARY {
  public:
    // val is the operand's value. NULL: the result becomes a NULL string and 0 is answered; not a
    // string: "string argument required" with Q_INVEXPR; else 0.
    int CheckArg(VAL_ENTRY* val);

  protected:
    explicit EXPR_UNARY_STRING(uint16_t code) : EXPR_UNARY(code) {}

    // Writes "<name>(" operand ")".
    void DumpCall(char* buffer, int* length, const char* name);
};

class EXPR_UNARY_STRING_MULTPARAM : public EXPR_UNARY_MULTPARAM {
  public:
    // val is the operand's value. Evaluates every slot (a failure is answered unchanged); a NULL
    // operand or a NULL or missing slot value makes the result a NULL string and answers 0; an
    // operand that is not a string gives "string argument required" with Q_INVEXPR; else 0.
    int CheckArgs(VAL_ENTRY* val);
    // The condition CheckArgs made the result NULL for, tested again by the callers after a 0.
    bool AnyArgNull(VAL_ENTRY* val);
    // Slot idx's current value read as an Int or as a string (statuses of GetInt, GetString).
    int SlotInt(int32_t idx, int32_t* out);
    int SlotString(int32_t idx, STRING_VAL_ENTRY** out);
    // Slot idx read as an Int that must be at least 0 (a count) or at least 1 (a start); a
    // smaller one fails with message and Q_INVEXPR.
    int SlotCount(int32_t idx, const char* message, int32_t* out);
    int SlotStart(int32_t idx, const char* message, int32_t* out);
    // Whether every slot is a constant whose value can be computed when the statement is
    // prepared (an unbound placeholder cannot); when so, computes them (EvalParam's status in
    // *rc) and answers true.
    bool ComputeConstSlots(int* rc);

  protected:
    EXPR_UNARY_STRING_MULTPARAM(uint16_t code, int32_t n) : EXPR_UNARY_MULTPARAM(code, n) {}

    // CheckArgs without touching the result on a NULL argument, for the functions whose NULL
    // result is not a NULL string.
    int CheckArgsKeepResult(VAL_ENTRY* val);
    // Derives slots and operand (the function rule of the slot base), then the string operand
    // rule of string_operand_info.
    int DeriveStringOperand(FieldInfo* info);
    // Writes "<name>(" operand, then ", " and each of the first n slots, then ")".
    void DumpCall(char* buffer, int* length, const char* name, int32_t n);
    void DumpCall(char* buffer, int* length, const char* name) { DumpCall(buffer, length, name, count); }

    // The Copy of a concrete class T made by T(args...): slots and operand copied into it.
    template <class T, class... A> int CopyAs(ExprPtr* out, uint32_t mode, A... args) {
        if (mode != COPY_PREPARE) {
            out->reset();
            T* node = new (std::nothrow) T(args...);
            if (node == nullptr)
                return EXPR_FAIL(Q_NOMEMORY, nullptr);
            out->reset(node);
        }
        return CopySlots(out, mode);
    }
};

// The prepare-time check of a string operand: *info holds its derived description. A derived
// unbound parameter becomes a String of width 0; any type but String is refused with "string
// argument required" and Q_INVEXPR.
int string_operand_info(FieldInfo* info);
// Describes a String of display width w, held within what a description can count.
void string_width_info(FieldInfo* info, int64_t w);
// The first step of the functions that start from their operand's text s: the node's result
// becomes a copy of s with its declared width. A forced type other than String is refused as the
// result setters refuse it.
int string_start_from(EXPR& node, VAL_ENTRY* s, STRING_VAL_ENTRY** out);
// Stores "<message>" as a Q_INVEXPR failure.
int string_fail(const char* message);
