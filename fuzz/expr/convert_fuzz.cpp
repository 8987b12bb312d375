// Fuzz entry of CONVERT from a text, through the node itself.
#include "fuzz/expr/convert_fuzz.h"

#include <cctype>
#include <cmath>
#include <cstring>
#include <string>

#include "calendar/c_number.h"
#include "engine/util/qstatus.h"
#include "expr/functions/convert.h"
#include "expr/values/val_entry.h"
#include "expr/values/val_setup.h"
#include "fuzz/fuzz_check.h"

namespace {

// Runs the CONVERT node on a text operand and compares the outcome with an expectation worked out
// separately. The first input byte picks a target from this table and the rest, up to a zero byte,
// becomes the operand. An Int result is compared with digits_value and a Double with strtod_c,
// both over the trimmed text, while date and time results are checked for type and range. Refusals
// are judged by names_text from the process-wide q_status and q_info.
const int32_t kCodes[] = {CONVERT_SQL_INTEGER, CONVERT_SQL_DOUBLE, CONVERT_SQL_DATE, CONVERT_SQL_TIME,
                          CONVERT_SQL_TIMESTAMP};

std::string trimmed(const std::string& s) {
    size_t b = 0, e = s.size();
    while (b < e && std::isspace(static_cast<unsigned char>(s[b])))
        b++;
    while (e > b && std::isspace(static_cast<unsigned char>(s[e - 1])))
        e--;
    return s.substr(b, e - b);
}

// The value of a signed run of digits, computed without the C library; false for another text or
// a value outside the 32-bit range.
bool digits_value(const std::string& t, int64_t* out) {
    // i is the number of sign characters to skip, so a lone "+" leaves no digits and is refused
    // just below.
    size_t i = t.empty() || (t[0] != '+' && t[0] != '-') ? 0 : 1;
    if (i == t.size())
        return false;
    int64_t v = 0;
    for (size_t k = i; k < t.size(); k++) {
        if (t[k] < '0' || t[k] > '9')
            return false;
        v = v * 10 + (t[k] - '0');
        // Stopping here keeps v far from int64_t overflow however long the run is. 2147483648
        // itself has to pass, because "-2147483648" is in range; without the minus it fails the
        // final range test.
        if (v > 2147483648LL)
            return false;
    }
    *out = t[0] == '-' ? -v : v;
    return *out >= INT32_MIN && *out <= INT32_MAX;
}

// The refusal names the text, cut to fit the info text with its closing quote.
bool names_text(const std::string& text) {
    std::string head = "CONVERT: invalid number '";
    // The 2 leaves space for the closing quote and the terminator.
    size_t room = Q_INFO_SIZE - (head.size() + 2);
    return q_status == Q_INVEXPR && std::string(q_info) == head + text.substr(0, room) + "'";
}

} // namespace

int fuzz_convert_text(const uint8_t* data, size_t size) {
    if (size == 0)
        return 0;
    int32_t code = kCodes[data[0] % 5];
    std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
    text = text.substr(0, text.find('\0'));

    EXPR_SCALAR_CONVERT node;
    ValPtr operand, slot;
    FUZZ_CHECK(SetupSTRING_VAL(&operand, text.c_str()) == 0);
    FUZZ_CHECK(SetupINT_VAL(&slot, code) == 0);
    node.expr = std::move(operand);
    node.SetParam(0, std::move(slot));
    q_info[0] = '\0';
    int rc = node.Eval();
    std::string t = trimmed(text);

    if (code == CONVERT_SQL_INTEGER) {
        int64_t want = 0;
        // A text that is empty after trimming counts as the number 0, so want keeps its initial
        // value.
        bool number = t.empty() || digits_value(t, &want);
        if (!number) {
            // The message quotes the operand as given, so the untrimmed text is compared.
            FUZZ_CHECK(rc == Q_INVEXPR && names_text(text));
            return 0;
        }
        FUZZ_CHECK(rc == 0);
        VAL_ENTRY* r = node.Result();
        FUZZ_CHECK(r->ValType() == FldType_Int && !r->Null());
        FUZZ_CHECK(static_cast<INT_VAL_ENTRY*>(r)->value == want);
        return 0;
    }
    if (code == CONVERT_SQL_DOUBLE) {
        if (rc != 0) {
            FUZZ_CHECK(names_text(text));
            return 0;
        }
        VAL_ENTRY* r = node.Result();
        FUZZ_CHECK(r->ValType() == FldType_Double && !r->Null());
        double got = static_cast<DOUBLE_VAL_ENTRY*>(r)->value;
        char* end = nullptr;
        double want = t.empty() ? 0.0 : strtod_c(t.c_str(), &end);
        FUZZ_CHECK(t.empty() || *end == '\0');
        // NaN is unequal even to itself, so two NaNs have to be accepted explicitly.
        FUZZ_CHECK(got == want || (std::isnan(got) && std::isnan(want)));
        return 0;
    }
    FUZZ_CHECK(rc == 0);
    VAL_ENTRY* r = node.Result();
    if (r->Null())
        return 0;
    xtime_t secs = static_cast<XTIME_VAL_ENTRY*>(r)->value;
    if (code == CONVERT_SQL_TIME) {
        FUZZ_CHECK(r->ValType() == FldType_Time && secs >= 0 && secs < 86400);
        return 0;
    }
    FUZZ_CHECK(secs >= XTIME_MIN && secs <= XTIME_MAX);
    // Midnight is measured from XTIME_MIN; the range check above keeps the difference from being
    // negative.
    if (code == CONVERT_SQL_DATE)
        FUZZ_CHECK(r->ValType() == FldType_Date && (secs - XTIME_MIN) % 86400 == 0);
    else
        FUZZ_CHECK(r->ValType() == FldType_Timestamp);
    return 0;
}
