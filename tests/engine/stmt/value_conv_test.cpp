// Parameters into values per value code, values into client forms per target, the literal
// texts, the common type table and the text lengths.
#include <gtest/gtest.h>

#include <cfloat>
#include <clocale>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "calendar/calendar.h"
#include "engine/mgmt/value_conv.h"
#include "engine/trace_capture.h"
#include "engine/util/qstatus.h"
#include "expr/values/val_setup.h"
#include "support/german_locale.h"

namespace {

using Bytes = std::vector<char>;

// Adds the value's bytes in the machine's own order and without padding, so calls in a row build a
// packed client structure.
template <typename T> void append(Bytes* b, T v) {
    char raw[sizeof v];
    std::memcpy(raw, &v, sizeof v);
    b->insert(b->end(), raw, raw + sizeof v);
}

// Six bytes: a signed year, then month and day. Nothing is checked here, so impossible dates can
// be built for the refusal cases.
Bytes ymd(int16_t y, uint16_t m, uint16_t d) {
    Bytes b;
    append(&b, y), append(&b, m), append(&b, d);
    return b;
}

// Sixteen bytes: the six of the date, two each for hour, minute and second, and four for the
// fraction, which counts nanoseconds.
Bytes stamp(int16_t y, uint16_t mo, uint16_t d, uint16_t h, uint16_t mi, uint16_t s, uint32_t frac) {
    Bytes b = ymd(y, mo, d);
    append(&b, h), append(&b, mi), append(&b, s), append(&b, frac);
    return b;
}

// EXPECT and not ASSERT, because ASSERT returns without a value and cannot stand in a function
// that gives one back.
xtime_t at(int y, int mo, int d, int h = 0, int mi = 0, int s = 0) {
    xtime_t t;
    EXPECT_TRUE(make_time(&t, y, mo, d, h, mi, s));
    return t;
}

// The value's type, NULL state and number (seconds, int or double) or text.
struct Seen {
    FieldType type;
    bool null;
    // Holds integers and second counts without rounding at the sizes used here, so one field
    // serves the number and time types.
    double number;
    std::string text;
};

// The type reported by the value decides which class it is cast to. A NULL value returns early
// with number 0 and an empty text, so its content is never read.
Seen seen(VAL_ENTRY* v) {
    Seen s{v->ValType(), v->Null(), 0, ""};
    if (s.null)
        return s;
    switch (v->ValType()) {
    case FldType_String:
        s.text = static_cast<STRING_VAL_ENTRY*>(v)->Text();
        break;
    case FldType_Int:
        s.number = static_cast<INT_VAL_ENTRY*>(v)->value;
        break;
    case FldType_Double:
        s.number = static_cast<DOUBLE_VAL_ENTRY*>(v)->value;
        break;
    // Date, time and timestamp values share one class and come out as seconds.
    default:
        s.number = static_cast<double>(static_cast<XTIME_VAL_ENTRY*>(v)->value);
        break;
    }
    return s;
}

// One parameter as a client would send it, with the result wanted. The want fields count only if
// rc is 0, and number and text only if the value is not NULL.
struct ParamCase {
    const char* name;
    int type;
    int null;
    Bytes data;
    int rc;
    FieldType want_type;
    bool want_null;
    double want_number;
    const char* want_text;
};

// Takes conv_param through the value codes. A fixed-size code needs exactly its size, so two bytes
// for an integer are refused. Any nonzero bit becomes 1, as 7 does. Year 99 is read as 1999, but
// 1000 is refused. An hour of 24 is refused here, although the literal "24:00:00" is accepted by
// conv_time.
TEST(ConvParam, EachCode) {
    // Takes the length explicitly, so bytes after an embedded NUL are passed on: "ab\0cd" goes in
    // as five bytes and must come out as "ab".
    auto raw = [](const char* s, size_t n) { return Bytes(s, s + n); };
    auto one = [](int8_t v) { return Bytes{static_cast<char>(v)}; };
    auto i16 = [](int16_t v) {
        Bytes b;
        append(&b, v);
        return b;
    };
    auto i32 = [](int32_t v) {
        Bytes b;
        append(&b, v);
        return b;
    };
    auto f64 = [](double v) {
        Bytes b;
        append(&b, v);
        return b;
    };
    auto hms = [](uint16_t h, uint16_t m, uint16_t s) {
        Bytes b;
        append(&b, h), append(&b, m), append(&b, s);
        return b;
    };
    const ParamCase cases[] = {
        {"varchar", VREX_VARCHAR, 0, raw("abc", 3), 0, FldType_String, false, 0, "abc"},
        {"char ends at NUL", VREX_CHAR, 0, raw("ab\0cd", 5), 0, FldType_String, false, 0, "ab"},
        {"empty longvarchar", VREX_LONGVARCHAR, 0, {}, 0, FldType_String, false, 0, ""},
        {"bit", VREX_BIT, 0, one(7), 0, FldType_Int, false, 1, ""},
        {"bit false", VREX_BIT, 0, one(0), 0, FldType_Int, false, 0, ""},
        {"tinyint", VREX_TINYINT, 0, one(-5), 0, FldType_Int, false, -5, ""},
        {"smallint", VREX_SMALLINT, 0, i16(-300), 0, FldType_Int, false, -300, ""},
        {"integer", VREX_INTEGER, 0, i32(INT32_MIN), 0, FldType_Int, false, INT32_MIN, ""},
        {"float", VREX_FLOAT, 0, f64(2.5), 0, FldType_Double, false, 2.5, ""},
        {"double", VREX_DOUBLE, 0, f64(-1e300), 0, FldType_Double, false, -1e300, ""},
        {"date", VREX_DATE, 0, ymd(2024, 2, 29), 0, FldType_Date, false, double(at(2024, 2, 29)), ""},
        {"date two-digit year", VREX_DATE, 0, ymd(99, 1, 1), 0, FldType_Date, false, double(at(1999, 1, 1)),
         ""},
        {"date 1900", VREX_DATE, 0, ymd(1900, 1, 1), 0, FldType_Date, false, double(at(1900, 1, 1)), ""},
        {"date year 1000", VREX_DATE, 0, ymd(1000, 1, 1), Q_INVVAL, FldType_Invalid, true, 0, ""},
        {"date the month lacks", VREX_DATE, 0, ymd(2023, 2, 29), Q_INVVAL, FldType_Invalid, true, 0, ""},
        {"date month 13", VREX_DATE, 0, ymd(2024, 13, 1), Q_INVVAL, FldType_Invalid, true, 0, ""},
        {"time hour 24", VREX_TIME, 0, hms(24, 0, 0), Q_INVVAL, FldType_Invalid, true, 0, ""},
        {"time hour 24 and a half", VREX_TIME, 0, hms(24, 30, 0), Q_INVVAL, FldType_Invalid, true, 0, ""},
        {"time last second", VREX_TIME, 0, hms(23, 59, 59), 0, FldType_Time, false, 86399, ""},
        {"time past the day", VREX_TIME, 0, hms(25, 0, 0), Q_INVVAL, FldType_Invalid, true, 0, ""},
        {"time minute 60", VREX_TIME, 0, hms(10, 60, 0), Q_INVVAL, FldType_Invalid, true, 0, ""},
        {"timestamp second 60", VREX_TIMESTAMP, 0, stamp(2024, 5, 1, 10, 20, 60, 0), Q_INVVAL,
         FldType_Invalid, true, 0, ""},
        {"timestamp day 0", VREX_TIMESTAMP, 0, stamp(2024, 5, 0, 10, 20, 30, 0), Q_INVVAL, FldType_Invalid,
         true, 0, ""},
        {"timestamp", VREX_TIMESTAMP, 0, stamp(2024, 5, 1, 10, 20, 30, 999), 0, FldType_Timestamp, false,
         double(at(2024, 5, 1, 10, 20, 30)), ""},
        {"timestamp hour 24", VREX_TIMESTAMP, 0, stamp(2024, 3, 5, 24, 30, 0, 0), Q_INVVAL, FldType_Invalid,
         true, 0, ""},
        {"timestamp fraction of a second", VREX_TIMESTAMP, 0, stamp(2024, 3, 5, 10, 0, 0, 1000000000),
         Q_INVVAL, FldType_Invalid, true, 0, ""},
        {"timestamp last nanosecond", VREX_TIMESTAMP, 0, stamp(2024, 3, 5, 10, 0, 0, 999999999), 0,
         FldType_Timestamp, false, double(at(2024, 3, 5, 10, 0, 0)), ""},
        {"integer of size 2", VREX_INTEGER, 0, i16(5), Q_INVVAL, FldType_Invalid, true, 0, ""},
        {"date of size 4", VREX_DATE, 0, i32(5), Q_INVVAL, FldType_Invalid, true, 0, ""},
        {"unknown code", 13, 0, i32(5), Q_INVVAL, FldType_Invalid, true, 0, ""},
        {"unknown code NULL", 0, 1, {}, Q_INVVAL, FldType_Invalid, true, 0, ""},
        {"NULL string", VREX_CHAR, 1, {}, 0, FldType_String, true, 0, ""},
        {"NULL bit", VREX_BIT, 1, {}, 0, FldType_Int, true, 0, ""},
        {"NULL float", VREX_FLOAT, 1, {}, 0, FldType_Double, true, 0, ""},
        {"NULL date", VREX_DATE, 1, {}, 0, FldType_Date, true, 0, ""},
        {"NULL time", VREX_TIME, 1, {}, 0, FldType_Time, true, 0, ""},
        {"NULL timestamp", VREX_TIMESTAMP, 1, {}, 0, FldType_Timestamp, true, 0, ""},
    };
    for (const ParamCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A new empty pointer for each case, so the check after a refusal can show that nothing
        // was stored.
        ValPtr v;
        // Empty data is passed as a null pointer with size 0. For the empty string that is a valid
        // value and not NULL, because the NULL flag alone decides.
        int rc = conv_param(1, c.null, c.type, c.data.empty() ? nullptr : c.data.data(),
                            static_cast<int>(c.data.size()), &v);
        ASSERT_EQ(rc, c.rc);
        if (rc != 0) {
            EXPECT_EQ(v, nullptr); // left unchanged
            continue;
        }
        ASSERT_NE(v, nullptr);
        Seen s = seen(v.get());
        EXPECT_EQ(s.type, c.want_type);
        EXPECT_EQ(s.null, c.want_null);
        if (!s.null) {
            // Exact comparison is right here: 2.5 and -1e300 are copied bit for bit, and the
            // integers and seconds fit a double exactly.
            EXPECT_EQ(s.number, c.want_number);
            EXPECT_EQ(s.text, c.want_text);
        }
    }
}

// The overload that takes a descriptor has to apply the same size rule: two bytes are right for a
// SMALLINT, and four are refused although the data pointer is unchanged.
TEST(ConvParam, FromAParamDesc) {
    int16_t two = 2;
    ParamDesc p;
    p.number = 3;
    p.type = VREX_SMALLINT;
    p.data = &two;
    p.size = 2;
    ValPtr v;
    ASSERT_EQ(conv_param(3, p, &v), 0);
    EXPECT_EQ(seen(v.get()).number, 2);
    p.size = 4;
    EXPECT_EQ(conv_param(3, p, &v), Q_INVVAL);
}

// Return codes are ignored because the trace is what counts. A SMALLINT is traced under the type
// it is converted to, Integer, and a bad code leaves a line as well. Searching with find allows
// other text around these lines.
TEST(ConvParam, TracesStringsNullsAndBadCodes) {
    engine_test::TraceCapture trace("K3");
    ValPtr v;
    conv_param(2, 0, VREX_VARCHAR, "hello", 5, &v);
    conv_param(3, 1, VREX_SMALLINT, nullptr, 0, &v);
    conv_param(4, 0, 99, "x", 1, &v);
    std::string t = trace.text();
    EXPECT_NE(t.find("Vrex: conv_param(2): String \"hello\""), std::string::npos) << t;
    EXPECT_NE(t.find("Vrex: conv_param(3): Integer NULL"), std::string::npos) << t;
    EXPECT_NE(t.find("Vrex: conv_param(4): Bad parameter type (99)"), std::string::npos) << t;
}

// The client form of a value: its code, NULL flag and bytes.
struct Out {
    int type;
    int null;
    Bytes data;
};

// Gives conv_column an empty buffer, as on a first call. With FldType_Invalid as target the value
// keeps its own type.
Out column(VAL_ENTRY* v, FieldType target) {
    std::unique_ptr<char[]> buffer;
    int size = 0;
    ResultValue r;
    conv_column(v, &r, target, &buffer, &size);
    Out o{r.type, r.null_flag, {}};
    // The bytes are copied before returning because r.data may point into the local buffer, which
    // is freed then. A NULL result has no data and leaves the bytes empty.
    if (r.data)
        o.data.assign(static_cast<const char*>(r.data), static_cast<const char*>(r.data) + r.size);
    return o;
}

// A string value reaches the client with its terminator counted, a number or time turned into text
// without one: "abc" takes 4 bytes, "-42" takes 3.
Bytes text_of(const std::string& s, bool nul = false) {
    Bytes b(s.begin(), s.end());
    if (nul)
        b.push_back('\0');
    return b;
}

// Builds a value of the given type. Text is used for strings and number for the others, where
// dates, times and timestamps take it as seconds.
ValPtr make(FieldType t, double number, const char* text = nullptr) {
    ValPtr v;
    switch (t) {
    case FldType_String:
        SetupSTRING_VAL(&v, text);
        break;
    case FldType_Int:
        SetupINT_VAL(&v, static_cast<int32_t>(number));
        break;
    case FldType_Double:
        SetupDOUBLE_VAL(&v, number);
        break;
    case FldType_Date:
        SetupDATE_VAL(&v, static_cast<xtime_t>(number));
        break;
    case FldType_Time:
        SetupTIME_VAL(&v, static_cast<xtime_t>(number));
        break;
    default:
        SetupTIMESTAMP_VAL(&v, static_cast<xtime_t>(number));
        break;
    }
    return v;
}

// Text must convert as a whole: "12x" gives 0, not 12, while leading blanks are allowed. A double
// is cut towards zero, -2.9 to -2, and one out of range, or NaN, becomes INT32_MIN. As text a
// double has 14 significant digits. What cannot become a date or timestamp turns into NULL under
// the target's code, not into an error.
TEST(ConvColumn, EachTarget) {
    auto i32 = [](int32_t v) {
        Bytes b;
        append(&b, v);
        return b;
    };
    auto f64 = [](double v) {
        Bytes b;
        append(&b, v);
        return b;
    };
    auto hms = [](uint16_t h, uint16_t m, uint16_t s) {
        Bytes b;
        append(&b, h), append(&b, m), append(&b, s);
        return b;
    };
    // Both lie on the same day, so turning the moment into a date must drop the time and give that
    // day's bytes. The time text case uses 3723 = 3600 + 2 * 60 + 3, which is 01:02:03.
    const double day = double(at(2024, 5, 1));
    const double moment = double(at(2024, 5, 1, 10, 20, 30));
    struct Case {
        const char* name;
        FieldType from;
        double number;
        const char* text;
        FieldType target;
        Out want;
    } cases[] = {
        {"string", FldType_String, 0, "abc", FldType_Invalid, {VREX_VARCHAR, 0, text_of("abc", true)}},
        {"int text", FldType_Int, -42, nullptr, FldType_String, {VREX_VARCHAR, 0, text_of("-42")}},
        {"double text", FldType_Double, 0.1, nullptr, FldType_String, {VREX_VARCHAR, 0, text_of("0.1")}},
        {"double 14 digits",
         FldType_Double,
         1.0 / 3,
         nullptr,
         FldType_String,
         {VREX_VARCHAR, 0, text_of("0.33333333333333")}},
        {"date text", FldType_Date, day, nullptr, FldType_String, {VREX_VARCHAR, 0, text_of("2024-05-01")}},
        {"time text", FldType_Time, 3723, nullptr, FldType_String, {VREX_VARCHAR, 0, text_of("01:02:03")}},
        {"timestamp text",
         FldType_Timestamp,
         moment,
         nullptr,
         FldType_String,
         {VREX_VARCHAR, 0, text_of("2024-05-01 10:20:30")}},
        {"12x to int", FldType_String, 0, "12x", FldType_Int, {VREX_INTEGER, 0, i32(0)}},
        {"blanks 7 to int", FldType_String, 0, "  7", FldType_Int, {VREX_INTEGER, 0, i32(7)}},
        {"double to int", FldType_Double, -2.9, nullptr, FldType_Int, {VREX_INTEGER, 0, i32(-2)}},
        {"huge double to int", FldType_Double, 1e10, nullptr, FldType_Int, {VREX_INTEGER, 0, i32(INT32_MIN)}},
        {"NaN to int", FldType_Double, NAN, nullptr, FldType_Int, {VREX_INTEGER, 0, i32(INT32_MIN)}},
        {"timestamp to int keeps low bits",
         FldType_Timestamp,
         double(at(2040, 1, 1)),
         nullptr,
         FldType_Int,
         {VREX_INTEGER, 0, i32(static_cast<int32_t>(static_cast<uint32_t>(at(2040, 1, 1))))}},
        {"string to double", FldType_String, 0, "2.5", FldType_Double, {VREX_DOUBLE, 0, f64(2.5)}},
        {"bad string to double", FldType_String, 0, "2.5x", FldType_Double, {VREX_DOUBLE, 0, f64(0)}},
        {"int to double", FldType_Int, 7, nullptr, FldType_Double, {VREX_DOUBLE, 0, f64(7)}},
        {"string to date", FldType_String, 0, "2024-05-01", FldType_Date, {VREX_DATE, 0, ymd(2024, 5, 1)}},
        {"bad string to date", FldType_String, 0, "2024-13-01", FldType_Date, {VREX_DATE, 1, {}}},
        {"timestamp to date",
         FldType_Timestamp,
         moment,
         nullptr,
         FldType_Date,
         {VREX_DATE, 0, ymd(2024, 5, 1)}},
        {"string to time", FldType_String, 0, "10:20:30", FldType_Time, {VREX_TIME, 0, hms(10, 20, 30)}},
        {"timestamp to time",
         FldType_Timestamp,
         moment,
         nullptr,
         FldType_Time,
         {VREX_TIME, 0, hms(10, 20, 30)}},
        {"string to timestamp",
         FldType_String,
         0,
         "2024-05-01 10:20:30",
         FldType_Timestamp,
         {VREX_TIMESTAMP, 0, stamp(2024, 5, 1, 10, 20, 30, 0)}},
        {"date only to timestamp",
         FldType_String,
         0,
         "2024-05-01",
         FldType_Timestamp,
         {VREX_TIMESTAMP, 0, stamp(2024, 5, 1, 0, 0, 0, 0)}},
        {"T form to timestamp",
         FldType_String,
         0,
         "2024-05-01T10:20",
         FldType_Timestamp,
         {VREX_TIMESTAMP, 1, {}}},
        {"huge double to date", FldType_Double, 1e300, nullptr, FldType_Date, {VREX_DATE, 1, {}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ValPtr v = make(c.from, c.number, c.text);
        Out o = column(v.get(), c.target);
        EXPECT_EQ(o.type, c.want.type);
        EXPECT_EQ(o.null, c.want.null);
        // Compares length as well as content, so a missing or extra terminator fails the case.
        EXPECT_EQ(o.data, c.want.data);
    }
}

// A NULL still tells the client its type: the target's code, or the value's own if the target is
// FldType_Invalid.
TEST(ConvColumn, NullsTakeTheTargetsCode) {
    const struct {
        FieldType own, target;
        int code;
    } cases[] = {
        {FldType_String, FldType_Invalid, VREX_VARCHAR}, {FldType_Int, FldType_Invalid, VREX_INTEGER},
        {FldType_Double, FldType_Invalid, VREX_DOUBLE},  {FldType_Date, FldType_Invalid, VREX_DATE},
        {FldType_Time, FldType_Invalid, VREX_TIME},      {FldType_Timestamp, FldType_Invalid, VREX_TIMESTAMP},
        {FldType_Int, FldType_String, VREX_VARCHAR},     {FldType_String, FldType_Timestamp, VREX_TIMESTAMP}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.own) + " as " + std::to_string(c.target));
        ValPtr v = make(c.own, 0, "x");
        // Set after the value is built, so it keeps its type and merely loses its content.
        v->SetNull();
        std::unique_ptr<char[]> buffer;
        int size = 0;
        ResultValue r;
        // Filled with leftovers on purpose: conv_column has to clear pointer and size itself, as a
        // caller may use one ResultValue again and again.
        r.data = "stale";
        r.size = 5;
        conv_column(v.get(), &r, c.target, &buffer, &size);
        EXPECT_EQ(r.type, c.code);
        EXPECT_EQ(r.null_flag, 1);
        EXPECT_EQ(r.data, nullptr);
        EXPECT_EQ(r.size, 0);
    }
}

// The code changes between 254 and 255 characters. With the terminator that is 255 bytes, still
// VREX_VARCHAR, against 256 bytes, VREX_LONGVARCHAR. The buffer and its size are kept by the
// caller from call to call.
TEST(ConvColumn, LongStringsAndBufferGrowth) {
    std::unique_ptr<char[]> buffer;
    int size = 0;
    ResultValue r;
    ValPtr v;
    SetupSTRING_VAL(&v, 'a', 254);
    conv_column(v.get(), &r, FldType_Invalid, &buffer, &size);
    EXPECT_EQ(r.type, VREX_VARCHAR);
    EXPECT_EQ(r.size, 255);
    EXPECT_EQ(size, 255); // grown to exactly the needed size
    EXPECT_EQ(r.data, buffer.get());
    SetupSTRING_VAL(&v, 'b', 255);
    conv_column(v.get(), &r, FldType_Invalid, &buffer, &size);
    EXPECT_EQ(r.type, VREX_LONGVARCHAR);
    EXPECT_EQ(r.size, 256);
    EXPECT_EQ(size, 256);
    // Index 255 is the last of the 256 bytes, after 255 letters.
    EXPECT_EQ(static_cast<const char*>(r.data)[255], '\0');
    // A smaller value reuses the buffer.
    char* kept = buffer.get();
    // An integer needs 4 bytes and 256 are there, so neither the pointer nor the recorded size may
    // change.
    SetupINT_VAL(&v, 9);
    conv_column(v.get(), &r, FldType_Invalid, &buffer, &size);
    EXPECT_EQ(buffer.get(), kept);
    EXPECT_EQ(size, 256);
    EXPECT_EQ(r.size, 4);
}

// A German locale writes the decimal point as a comma. Conversions that followed it would give
// "2,5" and would stop reading "1.5" at the point.
TEST(ConvColumn, NumbersStayInTheCLocale) {
    if (!vrex_test::german_locale_available())
        GTEST_SKIP() << "no German locale could be built";
    ASSERT_NE(std::setlocale(LC_ALL, vrex_test::kGermanLocale), nullptr);
    ValPtr d = make(FldType_Double, 2.5);
    Out text = column(d.get(), FldType_String);
    ValPtr s = make(FldType_String, 0, "1.5");
    Out number = column(s.get(), FldType_Double);
    // The locale belongs to the whole process, so it is put back as soon as both conversions are
    // done and before the results are compared.
    std::setlocale(LC_ALL, "C");
    EXPECT_EQ(text.data, text_of("2.5"));
    Bytes want;
    append(&want, 1.5);
    EXPECT_EQ(number.data, want);
}

// EXPECT_DEATH runs the call in a child process, so the panic ends that one and the test goes on.
TEST(ConvColumn, UnexpectedValueTypesPanic) {
    ValPtr v;
    SetupINVALID_VAL(&v);
    std::unique_ptr<char[]> buffer;
    int size = 0;
    ResultValue r;
    EXPECT_DEATH(conv_column(v.get(), &r, FldType_Invalid, &buffer, &size), "unexpected value type");
}

// Years of two digits run from 1970 to 2069: 70 gives 1970, 69 gives 2069. Longer years with a
// leading zero, such as 024 or 0024, are refused and not read as 24. Seconds may be left out of a
// time but not out of a timestamp, and 24:00:00 is accepted as the end of the day, 86400.
TEST(ConvLiterals, DatesTimesAndTimestamps) {
    struct Case {
        int (*conv)(const char*, xtime_t*);
        const char* text;
        xtime_t want; // XTIME_NULL: refused
    } cases[] = {
        {conv_date, "2024-02-29", at(2024, 2, 29)},
        {conv_date, "2023-02-29", XTIME_NULL},
        {conv_date, "2024-04-31", XTIME_NULL},
        {conv_date, "70-1-1", at(1970, 1, 1)},
        {conv_date, "69-12-31", at(2069, 12, 31)},
        {conv_date, "1900-01-01", at(1900, 1, 1)},
        {conv_date, "2024-05", XTIME_NULL},
        {conv_date, "2024-00-10", XTIME_NULL},
        {conv_date, "3001-01-02", XTIME_NULL},
        {conv_date, "24-03-05", at(2024, 3, 5)},
        {conv_date, "0024-03-05", XTIME_NULL},
        {conv_date, "0001-01-01", XTIME_NULL},
        {conv_date, "0000-01-01", XTIME_NULL},
        {conv_date, "0099-12-31", XTIME_NULL},
        {conv_date, "024-03-05", XTIME_NULL},
        {conv_date, " 0024-03-05", XTIME_NULL},
        {conv_time, "24:00:00", 24 * 3600},
        {conv_time, "25:00:00", XTIME_NULL},
        {conv_time, "10:30", 10 * 3600 + 30 * 60},
        {conv_time, "10", XTIME_NULL},
        {conv_time, "-1:00:00", XTIME_NULL},
        {conv_time, "10:60:00", XTIME_NULL},
        {conv_timestamp, "2024-05-01 10:20:30", at(2024, 5, 1, 10, 20, 30)},
        {conv_timestamp, "24-05-01 10:20:30", at(2024, 5, 1, 10, 20, 30)},
        {conv_timestamp, "2024-05-01 10:20", XTIME_NULL},
        {conv_timestamp, "0024-05-01 10:20:30", XTIME_NULL},
        {conv_timestamp, "0099-12-31 23:59:59", XTIME_NULL},
        {conv_timestamp, "2024-02-30 10:20:30", XTIME_NULL},
        {conv_timestamp, "2024-05-01 10:61:00", XTIME_NULL},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // Starts at 1, which no case wants, so a refusal has to store XTIME_NULL itself to pass.
        xtime_t out = 1;
        int rc = c.conv(c.text, &out);
        EXPECT_EQ(rc, c.want == XTIME_NULL ? Q_INVVAL : 0);
        EXPECT_EQ(out, c.want);
    }
}

// Rows and columns run String, Int, Double, Date, Time, Timestamp. A string on either side gives a
// string, Int with Double gives Double, and a number with a date or time type takes that type.
// Date with Time gives Timestamp, which can hold both. The table is symmetric, so the order of the
// operands does not matter.
TEST(CommonFieldType, FullTable) {
    const FieldType S = FldType_String, I = FldType_Int, D = FldType_Double, Da = FldType_Date,
                    T = FldType_Time, Ts = FldType_Timestamp;
    const FieldType table[6][6] = {
        {S, S, S, S, S, S},      {S, I, D, Da, T, Ts}, {S, D, D, Da, T, Ts},
        {S, Da, Da, Da, Ts, Ts}, {S, T, T, Ts, T, Ts}, {S, Ts, Ts, Ts, Ts, Ts},
    };
    for (int a = 0; a < 6; ++a) {
        for (int b = 0; b < 6; ++b)
            EXPECT_EQ(common_field_type(a + FldType_String, b + FldType_String), table[a][b])
                << a << "," << b;
    }
    // A type outside the table, on either side, has no common type, and the answer is
    // FldType_Invalid rather than a panic.
    EXPECT_EQ(common_field_type(FldType_Int, FldType_Param), FldType_Invalid);
    EXPECT_EQ(common_field_type(FldType_Invalid, FldType_Int), FldType_Invalid);
    EXPECT_EQ(common_field_type(FldType_Int, 8), FldType_Invalid);
}

// Lengths include the terminator: "2024-05-01" has 10 characters and needs 11, "01:02:03" needs 9,
// a timestamp 20, and "-2147483648" needs 12. A string's length depends on its value and not on
// its type, so asking for it panics.
TEST(ConvStringLen, PerType) {
    EXPECT_EQ(conv_string_len(FldType_Int), 12);
    EXPECT_EQ(conv_string_len(FldType_Double), 22);
    EXPECT_EQ(conv_string_len(FldType_Date), 11);
    EXPECT_EQ(conv_string_len(FldType_Time), 9);
    EXPECT_EQ(conv_string_len(FldType_Timestamp), 20);
    EXPECT_DEATH(conv_string_len(FldType_String), "conv_string_len, unexpected type");
}

} // namespace
