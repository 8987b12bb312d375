// Fuzz entries of the literal conversions and like_match. Inputs are copied into heap blocks of
// exactly their size plus the terminator, so a read past them is a sanitizer finding.
#include "fuzz/expr/value_fuzz.h"

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "expr/like_match.h"
#include "expr/values/val_setup.h"
#include "expr/values/val_type_rules.h"
#include "fuzz/fuzz_check.h"

namespace {

// Converts a String literal holding the input's text (up to its first NUL); *text receives it.
int convert(int (*conversion)(ExprPtr*, FieldInfo*), const uint8_t* data, size_t size, ExprPtr* expr,
            FieldInfo* info, std::string* text) {
    // The block holds the whole input, but both *text and the literal end at its first zero byte.
    std::unique_ptr<char[]> copy = fuzz_terminated_copy(data, size);
    *text = copy.get();
    ValPtr literal;
    if (SetupSTRING_VAL(&literal, copy.get()) != 0)
        return -1;
    // The conversion receives the address of the owning pointer and can put another node there, so
    // callers examine *expr afterwards.
    expr->reset(literal.release());
    return conversion(expr, info);
}

} // namespace

// Recursion happens only at a '%' run; otherwise the loop matches one pattern item against one
// subject byte.
bool like_match_reference(const char* s, const char* p, char esc) {
    for (;;) {
        if (*p == '\0')
            return *s == '\0';
        // When '%' is itself the escape it is no wildcard and falls through to the escape branch.
        if (*p == '%' && esc != '%') {
            while (*p == '%')
                p++;
            if (*p == '\0')
                return true;
            // Tries the rest of the pattern at each suffix of the subject. For "ab" against "%b",
            // the suffix "ab" fails and "b" matches.
            for (const char* t = s;; t++) {
                if (like_match_reference(t, p, esc))
                    return true;
                if (*t == '\0')
                    return false;
            }
        }
        // Each remaining kind of pattern item consumes one subject byte, so an exhausted subject
        // cannot match.
        if (*s == '\0')
            return false;
        // Tested before '_' so that an escaped underscore matches only an underscore.
        if (esc != '\0' && *p == esc) {
            // An escape at the end of the pattern stands for itself and advances p by one, which
            // keeps p from passing the terminator.
            char lit = p[1] != '\0' ? p[1] : *p;
            if (*s != lit)
                return false;
            p += p[1] != '\0' ? 2 : 1;
        } else if (*p == '_' || *p == *s) {
            p++;
        } else {
            return false;
        }
        s++;
    }
}

int fuzz_convert_literal_number(const uint8_t* data, size_t size) {
    ExprPtr expr;
    FieldInfo info;
    std::string text;
    FUZZ_CHECK(convert(convert_literal_number, data, size, &expr, &info, &text) == 0);
    auto* v = static_cast<VAL_ENTRY*>(expr.get());
    FUZZ_CHECK(v != nullptr && !v->Null());
    switch (v->ValType()) {
    case FldType_String:
        FUZZ_CHECK(info.type == FldType_Invalid);
        FUZZ_CHECK(text == static_cast<STRING_VAL_ENTRY*>(v)->Text());
        break;
    case FldType_Int:
        FUZZ_CHECK(info.type == FldType_Int && info.storage_length == 4);
        // The empty text is exempt because it has no digits to read back.
        FUZZ_CHECK(text.empty() ||
                   std::strtoll(text.c_str(), nullptr, 10) == static_cast<INT_VAL_ENTRY*>(v)->value);
        break;
    case FldType_Double:
        FUZZ_CHECK(info.type == FldType_Double && info.storage_length == 8);
        break;
    default:
        // The negated string literal is always false, so reaching this case fails with the
        // sentence as the reported condition.
        FUZZ_CHECK(!"a number conversion gives String, Int or Double");
    }
    return 0;
}

int fuzz_convert_literal_datetime(const uint8_t* data, size_t size) {
    ExprPtr expr;
    FieldInfo info;
    std::string text;
    FUZZ_CHECK(convert(convert_literal_datetime, data, size, &expr, &info, &text) == 0);
    auto* v = static_cast<VAL_ENTRY*>(expr.get());
    FUZZ_CHECK(v != nullptr && !v->Null());
    FieldType t = v->ValType();
    if (t == FldType_String) {
        FUZZ_CHECK(info.type == FldType_Invalid);
        FUZZ_CHECK(text == static_cast<STRING_VAL_ENTRY*>(v)->Text());
        return 0;
    }
    FUZZ_CHECK(info.type == t);
    if (t == FldType_Int) {
        FUZZ_CHECK(text.empty() && static_cast<INT_VAL_ENTRY*>(v)->value == 0);
        return 0;
    }
    xtime_t secs = static_cast<XTIME_VAL_ENTRY*>(v)->value;
    if (t == FldType_Time) {
        FUZZ_CHECK(secs >= 0 && secs < 86400);
    } else {
        FUZZ_CHECK(secs >= XTIME_MIN && secs <= XTIME_MAX);
        FUZZ_CHECK(t != FldType_Date || (secs - XTIME_MIN) % 86400 == 0);
    }
    return 0;
}

int fuzz_like_match(const uint8_t* data, size_t size) {
    if (size == 0)
        return 0;
    // The low bit turns the escape on and the upper bits choose it. The final "| 1" keeps it
    // nonzero, as zero means no escape; 0x4B gives 0x25, which is '%'.
    char esc = (data[0] & 1) ? static_cast<char>(data[0] >> 1 | 1) : '\0';
    const uint8_t* rest = data + 1;
    size_t n = size - 1;
    // Without a zero byte the whole rest is the subject and the pattern is empty.
    const void* nul = n ? std::memchr(rest, 0, n) : nullptr;
    size_t subject_size = nul ? static_cast<size_t>(static_cast<const uint8_t*>(nul) - rest) : n;
    std::unique_ptr<char[]> subject = fuzz_terminated_copy(rest, subject_size);
    size_t pattern_size = nul ? n - subject_size - 1 : 0;
    std::unique_ptr<char[]> pattern = fuzz_terminated_copy(rest + subject_size + (nul ? 1 : 0), pattern_size);

    bool answer = like_match(subject.get(), pattern.get(), esc);
    std::string p(pattern.get()), s(subject.get());
    // The reference takes exponential time, so only short pairs are compared.
    if (s.size() <= 10 && p.size() <= 10)
        FUZZ_CHECK(answer == like_match_reference(s.c_str(), p.c_str(), esc));

    // The subject with every byte escaped matches exactly the subject.
    std::string exact;
    // Escaping removes any wildcard meaning: "a%" becomes "!a!%", which matches only "a%".
    for (char c : s) {
        exact += '!';
        exact += c;
    }
    FUZZ_CHECK(like_match(s.c_str(), exact.c_str(), '!'));
    FUZZ_CHECK(!like_match((s + "x").c_str(), exact.c_str(), '!'));
    // A lone '%' must match any subject, so the escape is dropped when it is '%' itself.
    FUZZ_CHECK(like_match(s.c_str(), "%", esc == '%' ? '\0' : esc));
    return 0;
}
