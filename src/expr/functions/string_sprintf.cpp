// STRINGFMT evaluation: each piece of the format is written into a 1024-byte area under one
// overflow rule; every conversion goes through a bounded snprintf of a format rebuilt from its
// parsed parts, in the "C" locale.
#include "expr/functions/string_sprintf.h"

#include <cstdio>
#include <cstring>

#include "calendar/c_number.h"
#include "engine/util/panic.h"
#include "expr/functions/format_scan.h"
#include "expr/values/val_entry.h"

namespace {

// The calling thread formats numbers in the "C" locale while it lives.
class CLocaleScope {
  public:
    CLocaleScope() : previous_(uselocale(c_locale())) {}
    ~CLocaleScope() { uselocale(previous_); }
    CLocaleScope(const CLocaleScope&) = delete;
    CLocaleScope& operator=(const CLocaleScope&) = delete;

  private:
    locale_t previous_;
};

// The sink of format_scan that writes the result.
class FormatWriter {
  public:
    explicit FormatWriter(EXPR_UNARY_MULTPARAM& node) : node_(node) {}

    int Byte(char c) {
        if (!overflow_) {
            if (len_ < SPRINTF_RESULT_MAX)
                out_[len_++] = c;
            else
                overflow_ = true;
        }
        return 0;
    }

    int Literal(const FmtConversion& conv) {
        if (Fits(conv.spec_len + 2)) {
            out_[len_] = '%';
            std::memcpy(out_ + len_ + 1, conv.spec, conv.spec_len);
            out_[len_ + 1 + conv.spec_len] = conv.letter;
            len_ += conv.spec_len + 2;
        }
        return 0;
    }

    int Rest(const char* text) {
        Byte('%');
        size_t n = std::strlen(text + 1);
        if (Fits(n)) {
            std::memcpy(out_ + len_, text + 1, n);
            len_ += n;
        }
        return 0;
    }

    int Convert(const FmtConversion& conv, int32_t index) {
        if (conv.width > FMT_WIDTH_MAX)
            return string_fail("SPRINTF result string is too long");
        char format[24];
        conv.PrintfFormat(format);
        VAL_ENTRY* v = node_.ParamValue(index);
        int32_t i = 0;
        double d = 0;
        VAL_ENTRY* s = nullptr;
        int rc = 0;
        switch (conv.read) {
        case FmtRead::Int:
        case FmtRead::Char:
            rc = v->GetInt(&i);
            break;
        case FmtRead::Double:
            rc = v->GetDouble(&d);
            break;
        default:
            rc = v->GetString(&s);
            break;
        }
        if (rc != 0 || overflow_)
            return rc;
        if (conv.read == FmtRead::Char) {
            // The text of a byte 0 ends at it: only what stands before it counts.
            char text[FMT_WIDTH_MAX + 2];
            std::snprintf(text, sizeof text, format, i);
            size_t n = std::strlen(text);
            if (Fits(n)) {
                std::memcpy(out_ + len_, text, n);
                len_ += n;
            }
            return 0;
        }
        // The other texts hold no byte 0: snprintf's count is their length.
        size_t room = SPRINTF_RESULT_MAX + 1 - len_;
        int n = 0;
        if (conv.read == FmtRead::Int)
            n = std::snprintf(out_ + len_, room, format, i);
        else if (conv.read == FmtRead::Double)
            n = std::snprintf(out_ + len_, room, format, d);
        else
            n = std::snprintf(out_ + len_, room, format, static_cast<STRING_VAL_ENTRY*>(s)->Text());
        if (n < 0 || static_cast<size_t>(n) >= room)
            overflow_ = true;
        else
            len_ += static_cast<size_t>(n);
        return 0;
    }

    bool overflow() const { return overflow_; }
    const char* text() const { return out_; }
    size_t length() const { return len_; }

  private:
    // Whether a text of n bytes is to be appended; a text that does not fit sets the overflow.
    bool Fits(size_t n) {
        if (overflow_ || n == 0)
            return false;
        if (len_ + n <= SPRINTF_RESULT_MAX)
            return true;
        overflow_ = true;
        return false;
    }

    EXPR_UNARY_MULTPARAM& node_;
    char out_[SPRINTF_RESULT_MAX + 1];
    size_t len_ = 0;
    bool overflow_ = false;
};

int32_t value_slots(int32_t pcount) {
    if (pcount < 1)
        PANIC("pcount > 0");
    return pcount - 1;
}

} // namespace

EXPR_SCALAR_SPRINTF::EXPR_SCALAR_SPRINTF(int32_t pcount)
    : EXPR_UNARY_STRING_MULTPARAM(Expr_SCALAR_SPRINTF, value_slots(pcount)) {
    for (int32_t i = 0; i < count; i++)
        SetParamType(i, PARAM::Type_Any);
}

int EXPR_SCALAR_SPRINTF::Apply(VAL_ENTRY* val) {
    if (int rc = CheckArgs(val); rc != 0 || AnyArgNull(val))
        return rc;
    CLocaleScope c_numbers;
    FormatWriter writer(*this);
    if (int rc = format_scan(static_cast<STRING_VAL_ENTRY*>(val)->Text(), count, writer))
        return rc;
    if (writer.overflow())
        return string_fail("SPRINTF result string is too long");
    // An escaped byte 0 ends the result (the setter stops at it).
    return SetValue(writer.text(), writer.length());
}

EXPR* EXPR_SCALAR_SPRINTF::BuildExprItem(ExprStack& stack) {
    return BuildSlots(stack, "EXPR_SCALAR_SPRINTF");
}

void EXPR_SCALAR_SPRINTF::Dump(char* buffer, int* length) {
    DumpCall(buffer, length, "STRINGFMT");
}
