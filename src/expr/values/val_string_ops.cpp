// The in-place operations of string values used by the string functions, LIKE and the
// concatenation operator. The buffer grows to exactly what a text needs and keeps the old text.
#include <cstring>
#include <string>

#include "engine/util/nls_ctype.h"
#include "engine/util/panic.h"
#include "expr/expr_status.h"
#include "expr/like_match.h"
#include "expr/values/val_alloc.h"
#include "expr/values/val_entry.h"

namespace {

// Edits the text of a string value in place: appending, replacing, cutting, trimming, searching
// and changing case, with concatenation built on top. Operations that lengthen the text call Grow,
// which keeps the old text, and then write; those that shorten it move bytes within the buffer and
// leave the capacity alone. The edits keep a NUL at sv[length], which the strstr searches depend
// on.
const char* text_or_empty(const char* text) {
    return text ? text : "";
}

} // namespace

// needed counts the closing NUL, unlike the argument of Reserve. The old buffer is released after
// the copy, so a failure leaves text, length and null state as they were.
bool STRING_VAL_ENTRY::Grow(uint64_t needed) {
    if (capacity >= needed)
        return true;
    if (length != 0 && sv == nullptr)
        PANIC("sv");
    char* fresh = needed > STRING_VAL_MAX_LENGTH + 1 ? nullptr : val_new_chars(needed);
    if (fresh == nullptr) {
        EXPR_FAIL(Q_NOMEMORY, nullptr);
        return false;
    }
    if (length != 0)
        std::memcpy(fresh, sv, length);
    fresh[length] = '\0';
    buf_.reset(fresh);
    sv = fresh;
    capacity = needed;
    return true;
}

// Appending clears NULL even when text is empty. text must not point into this buffer, since Grow
// may release it before the copy.
int STRING_VAL_ENTRY::Append(const char* text) {
    text = text_or_empty(text);
    uint64_t n = std::strlen(text);
    if (!Grow(length + n + 1))
        return q_status;
    std::memcpy(sv + length, text, n);
    length += n;
    sv[length] = '\0';
    null_flag = 0;
    return 0;
}

int STRING_VAL_ENTRY::Replace(uint64_t pos, uint64_t n, const char* text) {
    text = text_or_empty(text);
    // Behind the end there is nothing to replace, so text is appended without padding: position 10
    // in a text of length 3 acts like position 3.
    if (sv == nullptr || pos >= length)
        return Append(text);
    if (n >= length - pos) {
        length = pos;
        sv[length] = '\0';
        return Append(text);
    }
    uint64_t t = std::strlen(text);
    uint64_t new_length = length - n + t;
    if (!Grow(new_length + 1))
        return q_status;
    // The tail moves before text is written, or a longer text would overwrite it. Replacing 2
    // bytes at position 1 of abcdef by XYZ gives length 6 - 2 + 3 = 7: def moves from 3 to 4, and
    // the result is aXYZdef.
    std::memmove(sv + pos + t, sv + pos + n, length - pos - n);
    std::memcpy(sv + pos, text, t);
    length = new_length;
    sv[length] = '\0';
    null_flag = 0;
    return 0;
}

int STRING_VAL_ENTRY::ReplaceAll(const char* pattern, const char* replacement) {
    pattern = text_or_empty(pattern);
    replacement = text_or_empty(replacement);
    uint64_t p = std::strlen(pattern);
    uint64_t r = std::strlen(replacement);
    if (sv == nullptr || length == 0 || p == 0)
        return 0;
    // Counting first lets one Grow cover all occurrences, as a new buffer inside the loop below
    // would leave its pointer dangling. The limit is tested by division so that count * (r - p)
    // cannot overflow. Replacing each comma of a,b,c by two dashes has count 2 and needs 5 + 1 + 2
    // * 1 = 8 bytes.
    if (r > p) {
        uint64_t count = 0;
        for (const char* at = std::strstr(sv, pattern); at != nullptr; at = std::strstr(at + p, pattern))
            count++;
        if (count > (STRING_VAL_MAX_LENGTH - length) / (r - p))
            return EXPR_FAIL(Q_NOMEMORY, nullptr);
        if (!Grow(length + 1 + count * (r - p)))
            return q_status;
    }
    // The search resumes behind the inserted text, so a replacement that contains the pattern is
    // not replaced again.
    for (char* at = std::strstr(sv, pattern); at != nullptr; at = std::strstr(at + r, pattern)) {
        uint64_t tail = length - static_cast<uint64_t>(at - sv) - p; // bytes behind the occurrence
        // tail + 1 takes the closing NUL along, which keeps the next strstr inside the text.
        std::memmove(at + r, at + p, tail + 1);
        std::memcpy(at, replacement, r);
        length = length - p + r;
    }
    return 0;
}

const char* STRING_VAL_ENTRY::Truncate(uint64_t n) {
    if (sv != nullptr && n < length) {
        length = n;
        sv[n] = '\0';
    }
    return sv;
}

void STRING_VAL_ENTRY::KeepRight(uint64_t n) {
    if (sv == nullptr || n >= length)
        return;
    std::memmove(sv, sv + length - n, n);
    length = n;
    sv[n] = '\0';
}

void STRING_VAL_ENTRY::Substring(uint64_t pos, uint64_t n) {
    if (sv == nullptr)
        return;
    if (pos >= length) {
        length = 0;
        sv[0] = '\0';
        return;
    }
    // Comparing n with the rest avoids pos + n, which could wrap. For hello, position 3 with n =
    // 10 keeps 5 - 3 = 2 bytes.
    uint64_t keep = n < length - pos ? n : length - pos;
    if (pos != 0)
        std::memmove(sv, sv + pos, keep);
    length = keep;
    sv[keep] = '\0';
}

void STRING_VAL_ENTRY::TrimLeft() {
    if (sv == nullptr || length == 0)
        return;
    uint64_t blanks = 0;
    while (blanks < length && sv[blanks] == ' ')
        blanks++;
    if (blanks == 0)
        return;
    std::memmove(sv, sv + blanks, length - blanks + 1);
    length -= blanks;
}

void STRING_VAL_ENTRY::TrimRight() {
    while (length > 0 && sv[length - 1] == ' ')
        sv[--length] = '\0';
}

// The result counts from the beginning of the text, not from start, and -1 means not found. An
// empty text is found at start itself, even behind the end.
int32_t STRING_VAL_ENTRY::Find(const char* text, uint64_t start) {
    text = text_or_empty(text);
    if (sv == nullptr || start >= length)
        return *text != '\0' ? -1 : static_cast<int32_t>(start);
    const char* at = std::strstr(sv + start, text);
    return at ? static_cast<int32_t>(at - sv) : -1;
}

void STRING_VAL_ENTRY::Upshift() {
    if (sv != nullptr)
        nls_upshift(sv, sv);
}

void STRING_VAL_ENTRY::Downshift() {
    if (sv != nullptr)
        nls_downshift(sv, sv);
}

bool STRING_VAL_ENTRY::Like(const char* pattern, char escape) {
    return like_match(sv != nullptr && length != 0 ? sv : "", pattern, escape);
}

int STRING_VAL_ENTRY::Cat(VAL_ENTRY* right, ValPtr* result, FieldType type) {
    if (type != FldType_Invalid && type != FldType_String)
        PANIC("type == FldType_String");
    if (right == nullptr)
        PANIC("right");
    right = resolve_param(right);
    if (right->ValType() != FldType_String)
        return EXPR_FAIL(Q_INVEXPR, "'&' operator requires string arguments");
    auto* r = static_cast<STRING_VAL_ENTRY*>(right);
    // The result is as wide as both operands together, as the node's derivation declares it.
    uint64_t width_sum = DisplayWidth() + r->DisplayWidth();
    int rc = 0;
    if (Null() || r->Null()) {
        VAL_ENTRY::SetResult(result, FldType_String);
    } else {
        // The right text is copied first only when the result is the right value itself.
        std::string own_tail = result->get() == right ? std::string(r->Text()) : std::string();
        const char* tail = result->get() == right ? own_tail.c_str() : r->Text();
        rc = AssignTo(result, type);
        if (rc == 0)
            rc = static_cast<STRING_VAL_ENTRY*>(result->get())->Append(tail);
    }
    // AssignTo gave the result the left operand's width alone. width_sum was taken before that
    // because the result may be the right value, whose width is overwritten. A NULL result gets
    // the sum too.
    if (*result != nullptr && (*result)->ValType() == FldType_String)
        static_cast<STRING_VAL_ENTRY*>(result->get())->width = width_sum;
    return rc;
}
