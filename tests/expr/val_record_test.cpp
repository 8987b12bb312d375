// The record encoding of values: the exact bytes of every type, NULL state and string width,
// reading them back, the truncation trace and the invariant panics.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "engine/trace_capture.h"
#include "engine/util/qstatus.h"
#include "expr/harness/literal.h"
#include "expr/support/hex_bytes.h"
#include "expr/values/val_alloc.h"
#include "expr/values/val_setup.h"

namespace {

using expr_test::canonical;
// Values are taken to their flat record form and back. PutValue writes a flag byte and a field of
// the given width at the offset and moves the offset past both; GetValue reads such a field into a
// value that already exists. The record holds neither type nor width, so the reader has to supply
// the same ones as the writer. The tests compare the raw bytes as hex and then the canonical text
// of what was read.
constexpr auto hex = expr_test::hex_bytes;

using expr_test::literal_value;

// One value with both directions of its trip. Except in the last row, into starts out different
// from back, so a read that changes nothing is noticed.
struct RecordCase {
    const char* value; // literal written
    // A String takes any width, 0 included: it is padded with zero bytes or cut, and at full
    // width, as with 'abcd' in 4, no zero byte ends it. The other types have one fixed width.
    uint64_t size;     // field width
    // Numbers lie with the lowest byte first: 86400 is 0x15180 and reads 80 51 01, and -3600 reads
    // f0 f1 and then ff up to the width. A NULL has flag 01 and a field of zeros, so no old bytes
    // stay in the record.
    const char* bytes; // the field: flag byte, then size bytes
    const char* into;  // literal of the field's type that the field is read into
    const char* back;  // canonical text of what is read back
};

// Written at offset 2 of a record filled with 0xaa. Date types NULL in any way come back as an
// explicit NULL, so that they stay NULL against numbers.
const RecordCase kCases[] = {
    {"'ab'", 4, "00 61 62 00 00", "'zzzzzz'", "string:'ab'"},
    {"'abcd'", 4, "00 61 62 63 64", "null:string", "string:'abcd'"},
    {"'abcdef'", 4, "00 61 62 63 64", "'z'", "string:'abcd'"},
    {"''", 3, "00 00 00 00", "'z'", "string:''"},
    {"null:string", 3, "01 00 00 00", "'zz'", "null:string"},
    {"'x'", 0, "00", "'z'", "string:''"},
    {"5", 4, "00 05 00 00 00", "null:int", "int:5"},
    {"-2", 4, "00 fe ff ff ff", "7", "int:-2"},
    {"null:int", 4, "01 00 00 00 00", "7", "null:int"},
    {"2.5", 8, "00 00 00 00 00 00 00 04 40", "null:double", "double:2.5"},
    {"null:double", 8, "01 00 00 00 00 00 00 00 00", "1.5", "null:double"},
    {"d:2000-01-01", 8, "00 80 43 6d 38 00 00 00 00", "null:date", "d#946684800"},
    {"d#-3600", 8, "00 f0 f1 ff ff ff ff ff ff", "d#0", "d#-3600"},
    {"t#5", 8, "00 05 00 00 00 00 00 00 00", "xnull:time", "t#5"},
    {"ts#86400", 8, "00 80 51 01 00 00 00 00 00", "null:ts", "ts#86400"},
    {"null:date", 8, "01 00 00 00 00 00 00 00 00", "d#0", "xnull:date"},
    {"nodate:date", 8, "01 00 00 00 00 00 00 00 00", "d#0", "xnull:date"},
    {"xnull:date", 8, "01 00 00 00 00 00 00 00 00", "nodate:date", "xnull:date"},
    {"nodate:time", 8, "01 00 00 00 00 00 00 00 00", "t#1", "xnull:time"},
    {"null:ts", 8, "01 00 00 00 00 00 00 00 00", "ts#1", "xnull:ts"},
    {"invalid", 4, "01 00 00 00 00", "null:int", "null:int"},
};

TEST(RecordEncoding, BytesOfEveryTypeAndTheirReadBack) {
    for (const RecordCase& c : kCases) {
        SCOPED_TRACE(std::string(c.value) + " width " + std::to_string(c.size));
        // Two guard bytes, the flag, the field and two more guard bytes: width 4 makes 9 bytes, of
        // which PutValue may touch only 2 to 6.
        std::vector<uint8_t> rec(2 + 1 + c.size + 2, 0xaa);
        uint64_t offset = 2;
        ValPtr v = literal_value(c.value);
        VAL_ENTRY::PutValue(v.get(), rec.data(), &offset, c.size);
        // The offset moves by the flag and the full width, however short the string: from 2 to 7
        // for 'ab' in width 4.
        EXPECT_EQ(offset, 2 + 1 + c.size);
        EXPECT_EQ(hex(rec.data() + 2, 1 + c.size), c.bytes);
        EXPECT_EQ(hex(rec.data(), 2), "aa aa");
        // The guard behind the field starts at 3 + size; a string copied beyond its width would
        // show here.
        EXPECT_EQ(hex(rec.data() + 3 + c.size, 2), "aa aa");

        ValPtr into = literal_value(c.into);
        // Not loaded before the read, so the true below is GetValue's doing, for NULL fields too.
        EXPECT_FALSE(into->loaded);
        // PutValue left the offset behind the field, so it goes back to the start for the read.
        offset = 2;
        VAL_ENTRY::GetValue(into.get(), rec.data(), &offset, c.size);
        EXPECT_EQ(offset, 2 + 1 + c.size);
        EXPECT_TRUE(into->loaded);
        EXPECT_EQ(canonical(into.get()), c.back);
    }
}

TEST(RecordEncoding, FieldsFollowEachOtherInARecord) {
    ValPtr s = literal_value("'hi'"), i = literal_value("null:int"), d = literal_value("d#86400");
    // Flag and width of the three fields: 1 + 3, 1 + 4 and 1 + 8, together 18 bytes.
    std::vector<uint8_t> rec(4 + 5 + 9);
    uint64_t offset = 0;
    VAL_ENTRY::PutValue(s.get(), rec.data(), &offset, 3);
    VAL_ENTRY::PutValue(i.get(), rec.data(), &offset, 4);
    VAL_ENTRY::PutValue(d.get(), rec.data(), &offset, 8);
    EXPECT_EQ(offset, rec.size());
    EXPECT_EQ(hex(rec.data(), rec.size()), "00 68 69 00 01 00 00 00 00 00 80 51 01 00 00 00 00 00");

    ValPtr s2 = literal_value("null:string"), i2 = literal_value("3"), d2 = literal_value("nodate:date");
    offset = 0;
    // The reads repeat the order and widths of the writes, as only the running offset tells where
    // a field starts: 0, then 4, then 9. One wrong width would shift the fields after it.
    VAL_ENTRY::GetValue(s2.get(), rec.data(), &offset, 3);
    VAL_ENTRY::GetValue(i2.get(), rec.data(), &offset, 4);
    VAL_ENTRY::GetValue(d2.get(), rec.data(), &offset, 8);
    EXPECT_EQ(offset, rec.size());
    EXPECT_EQ(canonical(s2.get()) + " " + canonical(i2.get()) + " " + canonical(d2.get()),
              "string:'hi' null:int d#86400");
    // The length is that of the text and not the field width of 3: the padding byte ends the
    // string.
    EXPECT_EQ(static_cast<STRING_VAL_ENTRY*>(s2.get())->length, 2u);
}

TEST(RecordEncoding, ANullDateReadBackStaysNullAgainstANumber) {
    struct {
        const char* written;
        const char* into;
        bool null_against_before; // a no-date value is day 0 against a number
    } cases[] = {{"null:date", "d#0", false}, {"nodate:time", "t#0", false}, {"xnull:ts", "ts#0", true}};
    ValPtr one = literal_value("1");
    for (const auto& c : cases) {
        ValPtr v = literal_value(c.written), back = literal_value(c.into);
        // The state before the trip matters: against the number 1, null:date and nodate:time are
        // not NULL, while xnull:ts is.
        EXPECT_EQ(v->IsNullAgainst(one.get()), c.null_against_before) << c.written;
        uint8_t rec[9];
        uint64_t offset = 0;
        VAL_ENTRY::PutValue(v.get(), rec, &offset, 8);
        offset = 0;
        VAL_ENTRY::GetValue(back.get(), rec, &offset, 8);
        // After the trip the three cases agree, since the single flag byte can't tell the kinds of
        // NULL apart and the read picks the explicit one.
        EXPECT_TRUE(back->IsNullAgainst(one.get())) << c.written;
        // The type name is worked out from the literal: a first letter d means date, and then
        // "t#0" has '#' in second place and "ts#0" does not.
        EXPECT_EQ(canonical(back.get()), std::string("xnull:") + (c.into[0] == 'd'   ? "date"
                                                                  : c.into[1] == '#' ? "time"
                                                                                     : "ts"));
    }
}

TEST(RecordEncoding, AStringWhoseBufferCannotBeAllocatedReadsAsNullWithQNoMemory) {
    ValPtr s = literal_value("'abc'"), into = literal_value("null:string");
    uint8_t rec[4];
    uint64_t offset = 0;
    VAL_ENTRY::PutValue(s.get(), rec, &offset, 3);
    offset = 0;
    // Cleared first, so that the Q_NOMEMORY below is known to come from this read.
    q_status = 0;
    // Armed only after the literals are built and the record is written, so that the failure hits
    // the read and not the preparation.
    val_alloc_fail_after(0);
    VAL_ENTRY::GetValue(into.get(), rec, &offset, 3);
    // No failure is left waiting, which proves that the read did try to allocate.
    EXPECT_FALSE(val_alloc_fail_pending());
    EXPECT_EQ(q_status, Q_NOMEMORY);
    EXPECT_EQ(canonical(into.get()), "null:string");
    EXPECT_TRUE(into->loaded);
    // The offset moves past the field, 1 + 3 bytes, even though the value was lost, so the fields
    // behind it can still be read.
    EXPECT_EQ(offset, 4u);
}

// The first truncation of the process traces at level 1, every later one at level 2; the text
// shows at most 64 bytes of the value. Run in a fresh process, so that it is the first.
TEST(RecordEncodingDeathTest, TruncationTracesLevelOneOnceThenLevelTwo) {
    // The threadsafe style starts the test program anew for the child. A plain fork would inherit
    // the mark that an earlier test, such as the one writing 'abcdef' in width 4, had already used
    // up the first truncation.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Runs in the child, whose failed expectations would not reach the parent, so it reports
    // through the exit code and prints the trace to stderr.
    auto body = [] {
        std::string expect;
        std::string got;
        {
            engine_test::TraceCapture trace("K2");
            ValPtr longer = literal_value("'abcdef'");
            std::string big(100, 'x');
            ValPtr huge;
            SetupSTRING_VAL(&huge, big.c_str());
            uint8_t rec[200];
            uint64_t offset = 0;
            VAL_ENTRY::PutValue(longer.get(), rec, &offset, 4);
            // The second truncation, hence level 2: 100 bytes go into a field of 10, and the line
            // shows 64 of them with the true length.
            VAL_ENTRY::PutValue(huge.get(), rec, &offset, 10);
            // Length 4 in width 4 loses nothing and must add no line.
            ValPtr fits = literal_value("'abcd'");
            VAL_ENTRY::PutValue(fits.get(), rec, &offset, 4);
            got = trace.text();
            expect = "K1: VAL_ENTRY::PutValue() string value truncated, val = \"abcdef\", length = 6, "
                     "field width = 4\n"
                     "K2: VAL_ENTRY::PutValue() string value truncated, val = \"" +
                     std::string(64, 'x') + "\", length = 100, field width = 10\n";
        }
        {
            // Level 1 only: the later truncations are not shown.
            engine_test::TraceCapture trace("K1");
            ValPtr longer = literal_value("'abcdef'");
            uint8_t rec[5];
            uint64_t offset = 0;
            // The third truncation of the process. Its level 2 line is not captured at K1, so any
            // text here means that level 1 was used twice.
            VAL_ENTRY::PutValue(longer.get(), rec, &offset, 4);
            if (!trace.text().empty())
                got += "(level 1 shows a later truncation)";
        }
        if (got != expect)
            std::fprintf(stderr, "trace was:\n%s", got.c_str());
        std::exit(got == expect ? 0 : 1);
    };
    // The empty pattern accepts whatever is on stderr; the exit code alone decides.
    EXPECT_EXIT(body(), testing::ExitedWithCode(0), "");
}

// The calls run in child processes, so offset stays 0 and the values stay unchanged from one check
// to the next.
TEST(RecordEncodingDeathTest, BrokenInvariantsPanic) {
    uint8_t rec[16] = {};
    uint64_t offset = 0;
    ValPtr i = literal_value("5"), x = literal_value("2.5"), d = literal_value("d#0"),
           t = literal_value("t#0"), ts = literal_value("ts#0");
    EXPECT_DEATH(VAL_ENTRY::PutValue(nullptr, rec, &offset, 4), "panic: val");
    EXPECT_DEATH(VAL_ENTRY::PutValue(i.get(), nullptr, &offset, 4), "panic: buf");
    EXPECT_DEATH(VAL_ENTRY::PutValue(i.get(), rec, nullptr, 4), "panic: offset");
    // Apart from String, the width has to match the type exactly: 4 for Int, and 8 for Double and
    // the date types. A wider field is refused just like a narrower one.
    EXPECT_DEATH(VAL_ENTRY::PutValue(i.get(), rec, &offset, 8), "panic: size == sizeof\\(int\\)");
    EXPECT_DEATH(VAL_ENTRY::PutValue(x.get(), rec, &offset, 4), "panic: size == sizeof\\(double\\)");
    EXPECT_DEATH(VAL_ENTRY::PutValue(d.get(), rec, &offset, 4), "panic: size == sizeof\\(xtime_t\\)");
    EXPECT_DEATH(VAL_ENTRY::PutValue(t.get(), rec, &offset, 9), "panic: size == sizeof\\(xtime_t\\)");
    EXPECT_DEATH(VAL_ENTRY::PutValue(ts.get(), rec, &offset, 7), "panic: size == sizeof\\(xtime_t\\)");
    ValPtr p;
    SetupPARAM_VAL(&p);
    // The bound Int doesn't help: PutValue goes by the placeholder's own type and refuses it.
    SetupINT_VAL(&static_cast<PARAM_VAL_ENTRY*>(p.get())->bound, 1);
    EXPECT_DEATH(VAL_ENTRY::PutValue(p.get(), rec, &offset, 4),
                 "panic: VAL_ENTRY::PutValue\\(\\) invalid data type");

    EXPECT_DEATH(VAL_ENTRY::GetValue(nullptr, rec, &offset, 4), "panic: val");
    EXPECT_DEATH(VAL_ENTRY::GetValue(i.get(), nullptr, &offset, 4), "panic: buf");
    EXPECT_DEATH(VAL_ENTRY::GetValue(i.get(), rec, nullptr, 4), "panic: offset");
    EXPECT_DEATH(VAL_ENTRY::GetValue(i.get(), rec, &offset, 8), "panic: size == sizeof\\(int\\)");
    EXPECT_DEATH(VAL_ENTRY::GetValue(x.get(), rec, &offset, 4), "panic: size == sizeof\\(double\\)");
    EXPECT_DEATH(VAL_ENTRY::GetValue(d.get(), rec, &offset, 4), "panic: size == sizeof\\(xtime_t\\)");
    EXPECT_DEATH(VAL_ENTRY::GetValue(p.get(), rec, &offset, 4),
                 "panic: VAL_ENTRY::GetValue\\(\\) invalid data type");
    // The flag byte may only be 0 or 1. The width is right here, so the flag is the one thing left
    // to panic on.
    rec[0] = 2;
    EXPECT_DEATH(VAL_ENTRY::GetValue(i.get(), rec, &offset, 4),
                 "panic: buf\\[\\*offset\\] == Expr_NULL_FLAG \\|\\| buf\\[\\*offset\\] == Expr_NOT_NULL");
}

} // namespace
