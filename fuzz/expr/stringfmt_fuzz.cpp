// Fuzz entry of STRINGFMT: random formats with typed values, evaluated and described twice.
#include "fuzz/expr/stringfmt_fuzz.h"

#include <cstring>
#include <memory>
#include <string>

#include "engine/util/qstatus.h"
#include "expr/functions/string_sprintf.h"
#include "expr/values/val_setup.h"
#include "fuzz/fuzz_check.h"

namespace {

// Evaluates one format twice, with its arguments as row values and as constants, and requires the
// same return code and text. The input gives a value count, then nine-byte slots decoded by
// header_value, then the format. run builds a fresh node for each pass, describes it with Info,
// evaluates it with Eval and gathers both results in an Outcome. This wrapper makes the row-value
// pass possible: it presents itself as an Expr_FIELD node but answers Result and DeriveInfo from
// the value it owns.
class RowValue : public EXPR {
  public:
    explicit RowValue(ValPtr v) : EXPR(Expr_FIELD), value_(std::move(v)) {}
    int Copy(ExprPtr*, uint32_t) override { return 0; }
    void Reset(ParamSource*) override {}
    int Eval() override { return 0; }
    VAL_ENTRY* Result() override { return value_.get(); }
    int DeriveInfo(FieldInfo* info) override { return value_->DeriveInfo(info); }
    void Dump(char*, int*) override {}

  private:
    ValPtr value_;
};

constexpr size_t kValueBytes = 9;

// Reading past the end gives 0, so a truncated header still yields every announced value; a slot
// that is missing entirely becomes Int 0.
uint8_t byte_at(const uint8_t* data, size_t size, size_t i) {
    return i < size ? data[i] : 0;
}

// The value of header slot k: Int, Double (any bit pattern), String (a pattern repeated up to
// 1020 bytes), Date or Time.
ValPtr header_value(const uint8_t* data, size_t size, size_t k) {
    // Byte 0 is the count, so slot 1 has its type at byte 10 and its payload at bytes 11 to 18.
    size_t at = 1 + k * kValueBytes;
    uint8_t payload[8];
    for (size_t i = 0; i < 8; i++)
        payload[i] = byte_at(data, size, at + 1 + i);
    ValPtr v;
    int32_t i32 = 0;
    std::memcpy(&i32, payload, sizeof i32);
    switch (byte_at(data, size, at) % 5) {
    case 0:
        SetupINT_VAL(&v, i32);
        break;
    case 1: {
        double d = 0;
        std::memcpy(&d, payload, sizeof d);
        SetupDOUBLE_VAL(&v, d);
        break;
    }
    case 2: {
        // The first payload byte sets the length in steps of 4 (255 gives 1020) and the other
        // seven repeat as the content. Zero bytes become 'z', since the value is set up from a C
        // string and would end early.
        std::string text(static_cast<size_t>(payload[0]) * 4, ' ');
        for (size_t i = 0; i < text.size(); i++)
            text[i] = static_cast<char>(payload[1 + i % 7] == 0 ? 'z' : payload[1 + i % 7]);
        SetupSTRING_VAL(&v, text.c_str());
        break;
    }
    case 3:
        // The remainder keeps the sign of i32, so days on both sides of day 0 occur. The cast
        // comes before the multiplication because 2999999 * 86400 does not fit in 32 bits.
        SetupDATE_VAL(&v, static_cast<xtime_t>(i32 % 3000000) * 86400);
        break;
    default:
        // Going through uint32_t keeps the remainder in 0 to 86399: an i32 of -1 gives 23295, not
        // a negative time.
        SetupTIME_VAL(&v, static_cast<xtime_t>(static_cast<uint32_t>(i32) % 86400));
        break;
    }
    return v;
}

struct Outcome {
    int derive_rc = 0;
    int width = 0;
    std::string derive_info;
    int eval_rc = 0;
    std::string text;
    std::string eval_info;
};

Outcome run(const std::string& format, const uint8_t* data, size_t size, size_t values, bool row_values) {
    // The format counts as an argument too, hence the extra one; it goes into expr and the values
    // into parameters from 0.
    EXPR_SCALAR_SPRINTF node(static_cast<int32_t>(values) + 1);
    ValPtr f;
    SetupSTRING_VAL(&f, format.c_str());
    node.expr = std::move(f);
    for (size_t k = 0; k < values; k++) {
        ValPtr v = header_value(data, size, k);
        node.SetParam(static_cast<int32_t>(k), row_values ? fuzz_row_value(std::move(v)) : std::move(v));
    }
    Outcome out;
    FieldInfo info;
    q_info[0] = '\0';
    out.derive_rc = node.Info(&info);
    out.width = info.display_width;
    if (out.derive_rc != 0)
        out.derive_info = q_info;
    // Cleared again so that a message left by Info cannot pass for one from Eval.
    q_info[0] = '\0';
    out.eval_rc = node.Eval();
    if (out.eval_rc != 0) {
        out.eval_info = q_info;
    } else {
        auto* r = static_cast<STRING_VAL_ENTRY*>(node.Result());
        // Copying by the stored length keeps an embedded zero byte visible to the memchr check in
        // the entry.
        out.text.assign(r->Text(), r->length);
    }
    return out;
}

bool orderly(const std::string& info) {
    return info == "SPRINTF result string is too long" || info == "string argument required" ||
           info == "integer argument required" || info == "numeric argument required";
}

} // namespace

ExprPtr fuzz_row_value(ValPtr v) {
    return std::make_unique<RowValue>(std::move(v));
}

int fuzz_stringfmt(const uint8_t* data, size_t size) {
    size_t values = byte_at(data, size, 0) % 4;
    size_t header = 1 + values * kValueBytes;
    std::string format;
    // An input shorter than its header skips this loop and leaves the format empty.
    for (size_t i = header; i < size && data[i] != 0; i++)
        format.push_back(static_cast<char>(data[i]));
    Outcome rows = run(format, data, size, values, true);
    Outcome consts = run(format, data, size, values, false);
    FUZZ_CHECK(rows.eval_rc == consts.eval_rc);
    FUZZ_CHECK(rows.text == consts.text);
    for (const Outcome* o : {&rows, &consts}) {
        FUZZ_CHECK(o->derive_rc == 0 ||
                   (o->derive_rc == Q_INVEXPR && o->derive_info == "string argument required"));
        if (o->eval_rc != 0) {
            FUZZ_CHECK(o->eval_rc == Q_INVEXPR && orderly(o->eval_info));
            continue;
        }
        FUZZ_CHECK(o->text.size() <= SPRINTF_RESULT_MAX);
        FUZZ_CHECK(std::memchr(o->text.data(), 0, o->text.size()) == nullptr);
        // The width is an upper bound only when Info succeeded, so a refused description is not
        // compared.
        if (o->derive_rc == 0)
            FUZZ_CHECK(o->text.size() <= static_cast<size_t>(o->width));
    }
    return 0;
}
