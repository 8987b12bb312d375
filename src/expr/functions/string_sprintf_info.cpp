// The declared width of STRINGFMT: the format is walked as at evaluation, counting instead of
// writing. A constant value counts its own text; any other value the widest text its
// conversion can give, so that no result is longer than the width. Never more than the longest
// result, and that for a format that is not constant.
#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>

#include "calendar/c_number.h"
#include "engine/util/panic.h"
#include "expr/functions/format_scan.h"
#include "expr/functions/string_sprintf.h"
#include "expr/values/val_entry.h"

namespace {

// A value known when the statement is prepared: a constant that is not a placeholder.
bool fixed_value(EXPR& e, const FieldInfo& derived) {
    if (!e.IsConstExpr() || derived.type == FldType_Param)
        return false;
    return e.ExprType() != Expr_VAL || static_cast<VAL_ENTRY&>(e).ValType() != FldType_Param;
}

int64_t text_length(const char* format, int32_t i) {
    char text[FMT_WIDTH_MAX + 2];
    snprintf_c(text, sizeof text, format, i);
    return static_cast<int64_t>(std::strlen(text));
}

// The widest text of a conversion of any value of its read type; *info is the value's derived
// description.
int widest(const FmtConversion& conv, const char* format, const FieldInfo& info, int64_t* out) {
    int64_t width = conv.width < 0 ? 0 : conv.width;
    int64_t p = conv.precision < 0 ? 6 : std::min(conv.precision, FMT_PRECISION_MAX);
    switch (conv.read) {
    case FmtRead::Int:
        *out =
            std::max({text_length(format, INT_MIN), text_length(format, INT_MAX), text_length(format, -1)});
        return 0;
    case FmtRead::Char:
        *out = std::max<int64_t>(width, 1);
        return 0;
    case FmtRead::Double: {
        // Sign, the digits, a point and the exponent of the largest magnitudes ("-1.8e+308" in
        // %e, 309 integer digits in %f); %g takes the shorter of the two.
        int64_t n = conv.letter == 'f'                         ? p + 311
                    : conv.letter == 'e' || conv.letter == 'E' ? p + 8
                                                               : std::max<int64_t>(p, 1) + 7;
        *out = std::max(width, n);
        return 0;
    }
    default: {
        int64_t w = 0;
        if (info.type == FldType_String)
            w = info.display_width;
        else if (info.type == FldType_Param)
            w = 255;
        else
            return string_fail("string argument required");
        if (conv.precision >= 0)
            w = std::min<int64_t>(w, conv.precision);
        *out = std::max(width, w);
        return 0;
    }
    }
}

// The text length of a known value.
int exact(const FmtConversion& conv, const char* format, VAL_ENTRY* v, int64_t* out) {
    int32_t i = 0;
    double d = 0;
    VAL_ENTRY* s = nullptr;
    if (conv.read == FmtRead::Char) {
        if (int rc = v->GetInt(&i))
            return rc;
        *out = text_length(format, i);
    } else if (conv.read == FmtRead::Int) {
        if (int rc = v->GetInt(&i))
            return rc;
        *out = snprintf_c(nullptr, 0, format, i);
    } else if (conv.read == FmtRead::Double) {
        if (int rc = v->GetDouble(&d))
            return rc;
        *out = snprintf_c(nullptr, 0, format, d);
    } else {
        if (int rc = v->GetString(&s))
            return rc;
        *out = snprintf_c(nullptr, 0, format, static_cast<STRING_VAL_ENTRY*>(s)->Text());
    }
    return 0;
}

// The sink of format_scan that counts.
class WidthCounter {
  public:
    explicit WidthCounter(EXPR_UNARY_MULTPARAM& node) : node_(node) {}

    int Byte(char) {
        count += 1;
        return 0;
    }
    int Literal(const FmtConversion& conv) {
        count += static_cast<int64_t>(conv.spec_len) + 2;
        return 0;
    }
    int Rest(const char* text) {
        count += static_cast<int64_t>(std::strlen(text));
        return 0;
    }
    int Convert(const FmtConversion& conv, int32_t index) {
        if (conv.width > FMT_WIDTH_MAX) {
            count += conv.width; // fails at evaluation; the sum is held at the longest result
            return 0;
        }
        char format[24];
        conv.PrintfFormat(format);
        EXPR* arg = node_.Param(index);
        FieldInfo info;
        if (int rc = arg->Info(&info))
            return rc;
        int64_t n = 0;
        if (fixed_value(*arg, info)) {
            if (int rc = arg->Eval())
                return rc;
            VAL_ENTRY* v = resolve_param(arg->Result());
            // A value its conversion cannot read fails at evaluation; it is counted as any value.
            if (!v->Null() && exact(conv, format, v, &n) != 0) {
                if (int rc = widest(conv, format, info, &n))
                    return rc;
            }
        } else if (int rc = widest(conv, format, info, &n)) {
            return rc;
        }
        count += n;
        return 0;
    }

    int64_t count = 0;

  private:
    EXPR_UNARY_MULTPARAM& node_;
};

} // namespace

int EXPR_SCALAR_SPRINTF::DeriveInfo(FieldInfo* info) {
    if (expr == nullptr)
        PANIC("Expr()");
    if (int rc = expr->Info(info))
        return rc;
    bool fixed_format = fixed_value(*expr, *info);
    if (int rc = string_operand_info(info))
        return rc;
    for (int32_t i = 0; i < count; i++) {
        EXPR* arg = Param(i);
        if (arg == nullptr)
            PANIC("Param(idx)");
        FieldInfo scratch;
        if (int rc = arg->Info(&scratch))
            return rc;
    }
    int64_t w = SPRINTF_RESULT_MAX;
    if (fixed_format) {
        if (int rc = expr->Eval())
            return rc;
        VAL_ENTRY* f = resolve_param(expr->Result());
        if (f->Null() || f->ValType() != FldType_String) {
            w = 0;
        } else {
            WidthCounter counter(*this);
            if (int rc = format_scan(static_cast<STRING_VAL_ENTRY*>(f)->Text(), count, counter))
                return rc;
            w = std::min<int64_t>(counter.count, SPRINTF_RESULT_MAX);
        }
    }
    string_width_info(info, w);
    return 0;
}
