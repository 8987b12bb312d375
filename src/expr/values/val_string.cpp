// STRING_VAL_ENTRY: NUL-terminated text in a buffer that only grows, to exactly what the longest
// text needs, and is kept from row to row.
#include <cstring>

#include "common/gdebug.h"
#include "engine/util/panic.h"
#include "expr/build_trace.h"
#include "expr/dump_text.h"
#include "expr/expr_status.h"
#include "expr/values/val_alloc.h"
#include "expr/values/val_compare.h"
#include "expr/values/val_entry.h"
#include "expr/values/val_setup.h"

// Keeps one text in an owned buffer: sv points to the bytes, length counts them without the
// closing NUL, and capacity counts the buffer with it. SetData and SetFill call Reserve before
// they write, and Reserve discards the old text when it has to allocate. SetNull and ClearToZero
// change the state but keep the buffer for later texts. A value that has had no text yet may have
// a null sv.
bool STRING_VAL_ENTRY::Reserve(uint64_t n) {
    if (n < capacity)
        return true;
    buf_.reset();
    sv = nullptr;
    capacity = 0;
    length = 0;
    null_flag = 1;
    // The limit is tested before n + 1 is formed, so the sum cannot wrap. The old text is already
    // gone, and a failure leaves the string NULL.
    if (n > STRING_VAL_MAX_LENGTH) {
        EXPR_FAIL(Q_NOMEMORY, nullptr);
        return false;
    }
    char* fresh = val_new_chars(n + 1);
    if (fresh == nullptr) {
        EXPR_FAIL(Q_NOMEMORY, nullptr);
        return false;
    }
    buf_.reset(fresh);
    sv = fresh;
    capacity = n + 1;
    return true;
}

int STRING_VAL_ENTRY::SetData(const char* buffer, uint64_t n) {
    if (buffer == nullptr && n != 0)
        PANIC("psv");
    // Cutting before Reserve sizes the buffer by the text: a 100-byte field with 3 characters and
    // then NULs asks for 4 bytes.
    if (n != 0) {
        const void* nul = std::memchr(buffer, '\0', n);
        if (nul != nullptr)
            n = static_cast<uint64_t>(static_cast<const char*>(nul) - buffer);
    }
    if (!Reserve(n))
        return q_status;
    // memmove allows buffer to lie in this value's own text, which fits the capacity, so Reserve
    // has kept it.
    if (n != 0)
        std::memmove(sv, buffer, n);
    sv[n] = '\0';
    length = n;
    null_flag = 0;
    return 0;
}

int STRING_VAL_ENTRY::SetFill(char fill, uint64_t n) {
    if (fill == '\0')
        n = 0;
    if (!Reserve(n))
        return q_status;
    std::memset(sv, fill, n);
    sv[n] = '\0';
    length = n;
    null_flag = 0;
    return 0;
}

int STRING_VAL_ENTRY::DeriveInfo(FieldInfo* info) {
    set_string_info(info, this);
    return 0;
}

EXPR* STRING_VAL_ENTRY::BuildExprItem(ExprStack& stack) {
    width = length;
    return VAL_ENTRY::BuildExprItem(stack);
}

void STRING_VAL_ENTRY::TraceItem() {
    gdebug_printf('Y', 3, "%sSTRING_VAL_ENTRY(\"%s\")", BuildTracePrefix(), Text());
}

void STRING_VAL_ENTRY::Text(char* buffer, int* len) {
    dump_append(buffer, len, "'%s'", Text());
}

void STRING_VAL_ENTRY::SetNull() {
    if (sv != nullptr)
        sv[0] = '\0';
    null_flag = 1;
    length = 0;
}

// Turns NULL into the empty text and leaves other values alone. sv may stay null with the flag
// cleared.
void STRING_VAL_ENTRY::ClearToZero() {
    if (null_flag == 0)
        return;
    if (sv != nullptr)
        sv[0] = '\0';
    length = 0;
    null_flag = 0;
}

// NULL and the empty text are false; the text 0 is not.
bool STRING_VAL_ENTRY::IsFalse() {
    return sv == nullptr || sv[0] == '\0' || Null();
}

int STRING_VAL_ENTRY::GetString(VAL_ENTRY** out) {
    *out = this;
    return 0;
}

int STRING_VAL_ENTRY::AssignTo(ValPtr* result, FieldType type) {
    if (type != FldType_Invalid && type != FldType_String)
        PANIC("type == FldType_String");
    int rc = Null() ? SetupSTRING_VAL(result) : SetupSTRING_VAL(result, Text());
    // The width is copied even when the text could not be, as long as *result holds a string; it
    // is null if the value itself could not be allocated.
    if (*result != nullptr && (*result)->ValType() == FldType_String)
        static_cast<STRING_VAL_ENTRY*>(result->get())->width = width;
    return rc;
}

int STRING_VAL_ENTRY::Compare(VAL_ENTRY* right, int* out) {
    return compare_values(this, right, out);
}
