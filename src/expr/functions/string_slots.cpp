// Evaluation and texts of the string functions with parameter slots.
#include "expr/functions/string_slots.h"

#include <cstring>

#include "engine/util/panic.h"
#include "expr/functions/string_scalar.h"
#include "expr/values/val_entry.h"

namespace {

// A changed text longer than the declared width it took over widens it, so no later step cuts
// what the function made.
void cover_length(STRING_VAL_ENTRY* r) {
    // A width of 0 is left as it is; only a nonzero width shorter than the new text grows. Width 5
    // with a text of 8 bytes becomes 8, width 10 stays 10.
    if (r->width != 0 && r->length > r->width)
        r->width = r->length;
}

// LEFT and RIGHT: keep count bytes of the operand's text at one end; a declared width falls to
// the count.
int keep_count(EXPR_UNARY_STRING_MULTPARAM& node, VAL_ENTRY* val, const char* message, bool left) {
    // A NULL argument leaves with rc 0, which the caller sees as success, so the slots below are
    // read only when every argument has a value.
    if (int rc = node.CheckArgs(val); rc != 0 || node.AnyArgNull(val))
        return rc;
    int32_t n = 0;
    STRING_VAL_ENTRY* r = nullptr;
    if (int rc = node.SlotCount(0, message, &n))
        return rc;
    if (int rc = string_start_from(node, val, &r))
        return rc;
    // The cast needs the check in SlotCount: a negative n would turn into a huge unsigned count
    // and keep everything.
    uint64_t keep = static_cast<uint64_t>(n);
    if (left)
        r->Truncate(keep);
    else
        r->KeepRight(keep);
    // The width only ever falls. For a width of 10, count 3 makes it 3, while count 20 leaves it
    // at 10.
    if (keep < r->DisplayWidth())
        r->width = keep;
    return 0;
}

} // namespace

// The operand takes no slot, so in INSERT(s, start, length, text) the start is slot 0, the length
// slot 1 and the text slot 2. Apply and DeriveInfo read the slots by these same numbers.
EXPR_SCALAR_INSERT::EXPR_SCALAR_INSERT() : EXPR_UNARY_STRING_MULTPARAM(Expr_SCALAR_INSERT, 3) {
    SetParamType(0, PARAM::Type_Numeric);
    SetParamType(1, PARAM::Type_Numeric);
    SetParamType(2, PARAM::Type_String);
}

int EXPR_SCALAR_INSERT::Apply(VAL_ENTRY* val) {
    if (int rc = CheckArgs(val); rc != 0 || AnyArgNull(val))
        return rc;
    int32_t start = 0, n = 0;
    STRING_VAL_ENTRY* text = nullptr;
    STRING_VAL_ENTRY* r = nullptr;
    // DeriveInfo makes the same check with the same message, so a bad constant fails when the
    // statement is prepared and a computed one here, before the result is started.
    if (int rc = SlotStart(0, "INSERT start is less than 1", &start))
        return rc;
    if (int rc = SlotCount(1, "INSERT length is negative", &n))
        return rc;
    if (int rc = SlotString(2, &text))
        return rc;
    if (int rc = string_start_from(*this, val, &r))
        return rc;
    // Replace takes a 0-based offset: start 2 and length 3 go in as offset 1 and 3 bytes. A start
    // of 0 would wrap around to the largest offset, so SlotStart has to refuse it first.
    if (int rc = r->Replace(static_cast<uint64_t>(start) - 1, static_cast<uint64_t>(n), text->Text()))
        return rc;
    cover_length(r);
    return 0;
}

EXPR* EXPR_SCALAR_INSERT::BuildExprItem(ExprStack& stack) {
    return BuildSlots(stack, "EXPR_SCALAR_INSERT");
}

void EXPR_SCALAR_INSERT::Dump(char* buffer, int* length) {
    DumpCall(buffer, length, "INSERT");
}

EXPR_SCALAR_LEFT::EXPR_SCALAR_LEFT() : EXPR_UNARY_STRING_MULTPARAM(Expr_SCALAR_LEFT, 1) {
    SetParamType(0, PARAM::Type_Numeric);
}

int EXPR_SCALAR_LEFT::Apply(VAL_ENTRY* val) {
    return keep_count(*this, val, "LEFT count is negative", true);
}

EXPR* EXPR_SCALAR_LEFT::BuildExprItem(ExprStack& stack) {
    return BuildSlots(stack, "EXPR_SCALAR_LEFT");
}

void EXPR_SCALAR_LEFT::Dump(char* buffer, int* length) {
    DumpCall(buffer, length, "LEFT");
}

// One SQL argument is the operand, so three arguments give count 2. Apply tests that count to see
// whether a start was given, and Copy passes count + 1 to get pcount back.
EXPR_SCALAR_LOCATE::EXPR_SCALAR_LOCATE(int32_t pcount)
    : EXPR_UNARY_STRING_MULTPARAM(Expr_SCALAR_LOCATE, pcount - 1) {
    if (pcount != 2 && pcount != 3)
        PANIC("pcount == 2 || pcount == 3");
    SetParamType(0, PARAM::Type_String);
    if (pcount == 3)
        SetParamType(1, PARAM::Type_Numeric);
}

// LOCATE: 1 + the offset of find in s at or after start, 0 when absent or any argument is NULL.
int EXPR_SCALAR_LOCATE::Apply(VAL_ENTRY* val) {
    // The other functions here return at once on a NULL argument, but LOCATE answers it with a
    // value of its own, 0, set explicitly below.
    if (int rc = CheckArgsKeepResult(val))
        return rc;
    if (AnyArgNull(val))
        return SetValue(0);
    int32_t start = 1;
    // With two SQL arguments there is no slot 1 to read; start stays 1 and the search begins at
    // offset 0.
    if (count == 2) {
        if (int rc = SlotStart(1, "LOCATE start is less than 1", &start))
            return rc;
    }
    STRING_VAL_ENTRY* s = nullptr;
    if (int rc = SlotString(0, &s))
        return rc;
    // The roles are turned round here: the operand is the text looked for, and slot 0 holds the
    // text that is searched.
    const char* find = static_cast<STRING_VAL_ENTRY*>(val)->Text();
    int32_t at = s->Find(find, static_cast<uint64_t>(start) - 1);
    // A negative offset means not found. Adding 1 to the others keeps a match at the first byte,
    // which gives 1, apart from no match, which gives 0.
    return SetValue(at < 0 ? 0 : at + 1);
}

EXPR* EXPR_SCALAR_LOCATE::BuildExprItem(ExprStack& stack) {
    return BuildSlots(stack, "EXPR_SCALAR_LOCATE");
}

void EXPR_SCALAR_LOCATE::Dump(char* buffer, int* length) {
    DumpCall(buffer, length, "LOCATE");
}

EXPR_SCALAR_REPEAT::EXPR_SCALAR_REPEAT() : EXPR_UNARY_STRING_MULTPARAM(Expr_SCALAR_REPEAT, 1) {
    SetParamType(0, PARAM::Type_Numeric);
}

int EXPR_SCALAR_REPEAT::Apply(VAL_ENTRY* val) {
    if (int rc = CheckArgs(val); rc != 0 || AnyArgNull(val))
        return rc;
    int32_t n = 0;
    if (int rc = SlotCount(0, "REPEAT count is negative", &n))
        return rc;
    const auto* s = static_cast<STRING_VAL_ENTRY*>(val);
    uint64_t copies = static_cast<uint64_t>(n);
    // The copies are made in a buffer of the largest result: a text that does not fit fails
    // before anything is copied.
    char out[STRING_RESULT_MAX + 1];
    uint64_t total = 0;
    // An empty operand gives an empty result for any count, and skipping it also keeps the
    // division below from dividing by zero.
    if (s->length != 0) {
        // Dividing the cap avoids a product that could overflow. Were the cap 10 and the length 3,
        // 10 / 3 allows 3 copies (9 bytes) and refuses 4 (12 bytes).
        if (copies > STRING_RESULT_MAX / s->length)
            return string_fail("REPEAT exceeded maximum size");
        for (uint64_t i = 0; i < copies; i++, total += s->length)
            std::memcpy(out + total, s->Text(), s->length);
    }
    if (int rc = SetValue(out, total))
        return rc;
    // The width comes from the operand's display width, not its length: 'ab' with width 5 repeated
    // 3 times has 6 bytes and width 15.
    static_cast<STRING_VAL_ENTRY*>(result.get())->width = copies * s->DisplayWidth();
    return 0;
}

EXPR* EXPR_SCALAR_REPEAT::BuildExprItem(ExprStack& stack) {
    return BuildSlots(stack, "EXPR_SCALAR_REPEAT");
}

void EXPR_SCALAR_REPEAT::Dump(char* buffer, int* length) {
    DumpCall(buffer, length, "REPEAT");
}

EXPR_SCALAR_REPLACE::EXPR_SCALAR_REPLACE() : EXPR_UNARY_STRING_MULTPARAM(Expr_SCALAR_REPLACE, 2) {
    SetParamType(0, PARAM::Type_String);
    SetParamType(1, PARAM::Type_String);
}

int EXPR_SCALAR_REPLACE::Apply(VAL_ENTRY* val) {
    if (int rc = CheckArgs(val); rc != 0 || AnyArgNull(val))
        return rc;
    STRING_VAL_ENTRY* from = nullptr;
    STRING_VAL_ENTRY* to = nullptr;
    STRING_VAL_ENTRY* r = nullptr;
    if (int rc = SlotString(0, &from))
        return rc;
    if (int rc = SlotString(1, &to))
        return rc;
    if (int rc = string_start_from(*this, val, &r))
        return rc;
    if (int rc = r->ReplaceAll(from->Text(), to->Text()))
        return rc;
    // Replacing 'a' by 'bb' in 'aaa' turns 3 bytes into 6, so a declared width of 3 has to grow to
    // 6.
    cover_length(r);
    return 0;
}

EXPR* EXPR_SCALAR_REPLACE::BuildExprItem(ExprStack& stack) {
    return BuildSlots(stack, "EXPR_SCALAR_REPLACE");
}

void EXPR_SCALAR_REPLACE::Dump(char* buffer, int* length) {
    DumpCall(buffer, length, "REPLACE");
}

EXPR_SCALAR_RIGHT::EXPR_SCALAR_RIGHT() : EXPR_UNARY_STRING_MULTPARAM(Expr_SCALAR_RIGHT, 1) {
    SetParamType(0, PARAM::Type_Numeric);
}

int EXPR_SCALAR_RIGHT::Apply(VAL_ENTRY* val) {
    return keep_count(*this, val, "RIGHT count is negative", false);
}

EXPR* EXPR_SCALAR_RIGHT::BuildExprItem(ExprStack& stack) {
    return BuildSlots(stack, "EXPR_SCALAR_RIGHT");
}

void EXPR_SCALAR_RIGHT::Dump(char* buffer, int* length) {
    DumpCall(buffer, length, "RIGHT");
}

EXPR_SCALAR_SUBSTR::EXPR_SCALAR_SUBSTR() : EXPR_UNARY_STRING_MULTPARAM(Expr_SCALAR_SUBSTR, 2) {
    SetParamType(0, PARAM::Type_Numeric);
    SetParamType(1, PARAM::Type_Numeric);
}

int EXPR_SCALAR_SUBSTR::Apply(VAL_ENTRY* val) {
    if (int rc = CheckArgs(val); rc != 0 || AnyArgNull(val))
        return rc;
    int32_t start = 0, n = 0;
    STRING_VAL_ENTRY* r = nullptr;
    if (int rc = SlotStart(0, "SUBSTRING start is less than 1", &start))
        return rc;
    if (int rc = SlotCount(1, "SUBSTRING length is negative", &n))
        return rc;
    if (int rc = string_start_from(*this, val, &r))
        return rc;
    // The old width is read before Substring changes the text, because the new width is derived
    // from it.
    uint64_t w = r->DisplayWidth();
    uint64_t p = static_cast<uint64_t>(start) - 1;
    uint64_t len = static_cast<uint64_t>(n);
    r->Substring(p, len);
    // With w 10, start 8 and length 5, p is 7 and only 3 bytes remain, so the width is 3; a start
    // of 12 lies beyond the end and gives 0. DeriveInfo uses the same function, so both follow one
    // rule.
    r->width = substring_width(w, p, len);
    return 0;
}

EXPR* EXPR_SCALAR_SUBSTR::BuildExprItem(ExprStack& stack) {
    return BuildSlots(stack, "EXPR_SCALAR_SUBSTR");
}

void EXPR_SCALAR_SUBSTR::Dump(char* buffer, int* length) {
    DumpCall(buffer, length, "SUBSTRING");
}
