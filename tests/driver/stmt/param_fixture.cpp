// Runs of one parameter conversion for the conversion tables.
#include "driver/stmt/param_fixture.h"

#include <memory>

namespace param_test {

using namespace vrexdrv;

// Gathers what one conversion left behind. The error count is read before the newest record is
// taken out, so it doesn't depend on what the taking does to the queue. With no record, the three
// diagnostic fields keep their defaults.
Outcome Take(Parameter& p, DiagQueue& diag, SQLRETURN rc) {
    Outcome out;
    out.rc = rc;
    out.is_null = p.IsNull();
    // Without a wire value the vector stays empty, which is what ExpectCase requires of a refused
    // row.
    if (p.wire_value)
        out.wire.assign(p.wire_value.get(), p.wire_value.get() + p.wire_length);
    out.errors = diag.ErrorCount();
    if (auto record = diag.TakeNewest()) {
        out.sqlstate = record->sqlstate.Text();
        out.native = record->native;
        out.text = record->text.Text();
    }
    return out;
}

Outcome Convert(int32_t c_type, int32_t sql_type, const Bytes& input, const SQLLEN* indicator,
                const int16_t (&native)[NL_COUNT]) {
    // An exact-size heap copy, so a read past the value is caught by the sanitizer.
    auto buffer = std::make_unique<uint8_t[]>(input.size() ? input.size() : 1);
    // An empty vector may hand out a null data pointer, which memcpy must not get even for zero
    // bytes. The buffer still has one byte then, so the parameter gets a real address.
    if (!input.empty())
        std::memcpy(buffer.get(), input.data(), input.size());
    // A local copy, because the parameter takes a pointer to a writable length. It is declared
    // before p and so outlives it.
    SQLLEN ind = indicator ? *indicator : 0;
    Parameter p(c_type, buffer.get(), indicator ? &ind : nullptr, 1, 0, SQL_PARAM_INPUT, 0, sql_type,
                static_cast<int32_t>(input.size()));
    DiagQueue diag;
    const SQLRETURN rc = p.Convert(diag, native);
    return Take(p, diag, rc);
}

Case Ok(std::string name, int32_t c, Bytes in, int32_t sql, Bytes wire) {
    Case r{std::move(name), c, std::move(in), sql, std::move(wire)};
    return r;
}

Case Err(std::string name, int32_t c, Bytes in, int32_t sql, const char* state, const char* text) {
    Case r{std::move(name), c, std::move(in), sql, {}};
    r.state = state;
    r.text = text;
    return r;
}

Case Range(std::string name, int32_t c, Bytes in, int32_t sql) {
    return Err(std::move(name), c, std::move(in), sql, "22003", "value out of range");
}

Case Digits(std::string name, int32_t c, Bytes in, int32_t sql) {
    return Err(std::move(name), c, std::move(in), sql, "22003", "whole digits lost");
}

Case Refused(std::string name, int32_t c, Bytes in, int32_t sql) {
    return Err(std::move(name), c, std::move(in), sql, "07006", "requested conversion not supported");
}

Case NullValue(std::string name, int32_t c, Bytes in, int32_t sql) {
    Case r{std::move(name), c, std::move(in), sql, {}};
    r.want_null = true;
    return r;
}

Case WithIndicator(Case c, SQLLEN indicator) {
    // Replaces the value alone: has_indicator stays as the row had it, so ExpectCase passes this
    // number on for rows built by the helpers above.
    c.indicator = indicator;
    return c;
}

void ExpectCase(const Case& c) {
    const Outcome out = Convert(c.c_type, c.sql_type, c.input, c.has_indicator ? &c.indicator : nullptr);
    // A null state picks the success branch, where a NULL result counts as success too: NullValue
    // rows expect SQL_SUCCESS, no errors and an empty wire.
    if (!c.state) {
        EXPECT_EQ(out.rc, SQL_SUCCESS);
        EXPECT_EQ(out.errors, 0) << out.sqlstate << " " << out.text;
        EXPECT_EQ(out.is_null, c.want_null);
        EXPECT_EQ(out.wire, c.wire);
        return;
    }
    // Any expected state means SQL_ERROR here, even one of a warning class such as 01004.
    EXPECT_EQ(out.rc, SQL_ERROR);
    EXPECT_EQ(out.errors, 1);
    EXPECT_EQ(out.sqlstate, c.state);
    EXPECT_EQ(out.native, c.native);
    EXPECT_EQ(out.text, c.text);
    // A refused value must leave the parameter NULL with no bytes, so that nothing half converted
    // stays behind.
    EXPECT_TRUE(out.wire.empty());
    EXPECT_TRUE(out.is_null);
}

} // namespace param_test
