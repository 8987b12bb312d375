// Formats: Init by value type with and without a FIELD format, the compat 'w' width, coded values
// (refused on dates, their texts), copies, column binding and Lookup's order with its trace.

#include <gtest/gtest.h>

#include <string>

#include "report/format/format_core.h"
#include "report/mgmt/engine_state.h"
#include "report/odbc/session.h"
#include "report/odbc/value.h"
#include "report/rpt_trace.h"
#include "report/value_fixture.h"

namespace {

using rpt::DbColumn;
using rpt::DbSession;
using rpt::Format;
using rpt::FormatVector;
using rpt_test::RptTrace;

// Sets compat_flags for one test and restores them.
class CompatGuard {
  public:
    // The initialiser list reads the global before the body overwrites it, so the destructor puts
    // back the earlier value even when a failed ASSERT leaves the test early.
    explicit CompatGuard(int flags) : saved_(rpt::compat_flags) { rpt::compat_flags = flags; }
    ~CompatGuard() { rpt::compat_flags = saved_; }

  private:
    int saved_;
};

// One row of the defaults table. The sql_type, precision and scale go into the column's Setup; the
// members from type onwards are what Init must derive from them. A null pattern means that FmtStr
// must come back null as well.
struct InitCase {
    const char* label;
    int sql_type;
    int precision;
    int scale;
    int type;
    int position;
    int decimals;
    int width;
    const char* pattern;
};

// Each row passes an untouched format from Add through Init with a new column, so the values
// checked are Init's own choices. The width follows the column's precision except where a date
// pattern sizes it: the timestamp has precision 26, but its pattern prints 10 characters of date,
// a space and 8 of time, which makes 19.
TEST(RptFormatInit, DefaultsByValueType) {
    const InitCase cases[] = {
        {"char", SQL_CHAR, 12, 0, 'c', 'L', 0, 12, nullptr},
        {"varchar", SQL_VARCHAR, 20, 0, 'c', 'L', 0, 20, nullptr},
        {"integer", SQL_INTEGER, 10, 0, 'l', 'R', 0, 10, nullptr},
        {"smallint", SQL_SMALLINT, 5, 0, 'l', 'R', 0, 5, nullptr},
        {"double scale 2", SQL_DOUBLE, 15, 2, 'F', 'R', 2, 15, nullptr},
        {"numeric scale 0", SQL_NUMERIC, 9, 0, 'F', 'R', 0, 9, nullptr},
        {"date", SQL_TYPE_DATE, 10, 0, 'D', 'L', 0, 10, "%d.%m.%Y"},
        {"date (ODBC 2)", SQL_DATE, 10, 0, 'D', 'L', 0, 10, "%d.%m.%Y"},
        {"time", SQL_TYPE_TIME, 8, 0, 'T', 'L', 0, 8, "%H:%M:%S"},
        {"timestamp", SQL_TYPE_TIMESTAMP, 26, 0, 'D', 'L', 0, 19, "%d.%m.%Y %H:%M:%S"},
    };
    DbSession s;
    for (const InitCase& c : cases) {
        SCOPED_TRACE(c.label);
        // The trace has to be in place before Init runs, because the last check of the loop looks
        // for Init's width line in it.
        RptTrace trace("Q3");
        DbColumn col;
        ASSERT_EQ(col.Setup(s, "c", "c", c.sql_type, c.precision, c.scale, 1), 0);
        FormatVector v;
        Format& f = v.Add();
        ASSERT_EQ(f.Init(s, col), 0);
        EXPECT_EQ(f.type, c.type);
        EXPECT_EQ(f.position, c.position);
        EXPECT_EQ(f.decimals, c.decimals);
        EXPECT_EQ(f.width, c.width);
        // The title here is a single letter and cannot widen the column, so both widths agree.
        // CompatWWidensToTheTitle shows them apart.
        EXPECT_EQ(f.natural_width, c.width);
        if (c.pattern != nullptr)
            EXPECT_STREQ(f.FmtStr(), c.pattern);
        else
            EXPECT_EQ(f.FmtStr(), nullptr);
        EXPECT_NE(trace.text().find("Format::Init: width = " + std::to_string(c.width)), std::string::npos);
    }
}

// The session pattern must be set before Init, which takes it for a date column whose format
// brings none of its own. Its output counts 4 + 1 + 2 + 1 + 2 = 10 characters.
TEST(RptFormatInit, SessionDatePatternAndItsWidth) {
    DbSession s;
    s.SetDateFmt("%Y-%m-%d");
    DbColumn col;
    ASSERT_EQ(col.Setup(s, "d", "d", SQL_TYPE_DATE, 4, 0, 1), 0);
    FormatVector v;
    Format& f = v.Add();
    ASSERT_EQ(f.Init(s, col), 0);
    EXPECT_STREQ(f.FmtStr(), "%Y-%m-%d");
    EXPECT_EQ(f.width, 10); // the pattern's output, not the column's 4
    // Timestamps keep their own pattern.
    DbColumn ts;
    ASSERT_EQ(ts.Setup(s, "t", "t", SQL_TYPE_TIMESTAMP, 26, 0, 1), 0);
    Format& g = v.Add();
    ASSERT_EQ(g.Init(s, ts), 0);
    EXPECT_STREQ(g.FmtStr(), "%d.%m.%Y %H:%M:%S");
}

// Values put on a format before Init play the part of a FIELD statement, and Init fills in only
// what was left unset. By itself this column would give type F, position R, 2 decimals and width
// 15, so an overwritten member shows up in the checks.
TEST(RptFormatInit, FieldFormatKeepsWhatItGives) {
    DbSession s;
    FormatVector v;
    DbColumn num;
    ASSERT_EQ(num.Setup(s, "n", "n", SQL_DOUBLE, 15, 2, 1), 0);
    Format& f = v.Add();
    f.type = rpt::FMT_FIXED;
    f.position = rpt::FMT_CENTRE;
    f.decimals = 4;
    f.width = 7;
    ASSERT_EQ(f.Init(s, num), 0);
    EXPECT_EQ(f.type, 'X');
    EXPECT_EQ(f.position, 'C');
    EXPECT_EQ(f.decimals, 4);
    EXPECT_EQ(f.width, 7);
    // The natural width follows the given 7 as well, not the column's 15.
    EXPECT_EQ(f.natural_width, 7);

    // A FIELD date pattern is kept and sizes the width (a weekday name: the widest in "C").
    DbColumn d;
    ASSERT_EQ(d.Setup(s, "d", "d", SQL_TYPE_DATE, 10, 0, 1), 0);
    Format& g = v.Add();
    g.SetFmtStr("%A");
    ASSERT_EQ(g.Init(s, d), 0);
    EXPECT_STREQ(g.FmtStr(), "%A");
    EXPECT_EQ(g.width, 9); // Wednesday

    // A FIELD width wins over the pattern's.
    Format& h = v.Add();
    // This format has no pattern of its own, so the default one would ask for 10 characters; the
    // preset 4 still stands.
    h.width = 4;
    ASSERT_EQ(h.Init(s, d), 0);
    EXPECT_EQ(h.width, 4);

    // A pattern without output leaves the width to the column.
    Format& e = v.Add();
    e.SetFmtStr("");
    ASSERT_EQ(e.Init(s, d), 0);
    EXPECT_EQ(e.width, 10);
}

// The title Quantity has 8 letters and the column is 3 wide. Under COMPAT_W the width grows to 8
// while natural_width keeps the 3, so code that needs the width without the title must read
// natural_width. Under COMPAT_F nothing is widened.
TEST(RptFormatInit, CompatWWidensToTheTitle) {
    DbSession s;
    DbColumn col;
    ASSERT_EQ(col.Setup(s, "qty", "Quantity", SQL_CHAR, 3, 0, 1), 0);
    {
        // The flag must be set before Init, since that call works out both widths.
        CompatGuard compat(rpt::COMPAT_W);
        FormatVector v;
        Format& f = v.Add();
        ASSERT_EQ(f.Init(s, col), 0);
        EXPECT_EQ(f.width, 8);
        EXPECT_EQ(f.natural_width, 3);
    }
    CompatGuard compat(rpt::COMPAT_F);
    FormatVector v;
    Format& f = v.Add();
    ASSERT_EQ(f.Init(s, col), 0);
    EXPECT_EQ(f.width, 3);
}

// Coded values turn the integer column into a text one: Init picks type c and position L where the
// defaults table has l and R. The width stays the column's 10 and does not shrink to the 3 letters
// of "yes". The refusals that follow fail inside Init, not when the value is added.
TEST(RptFormatInit, CodedValues) {
    DbSession s;
    DbColumn lng;
    ASSERT_EQ(lng.Setup(s, "n", "n", SQL_INTEGER, 10, 0, 1), 0);
    FormatVector v;
    Format& ok = v.Add();
    ok.AddIntValue(1, "yes");
    ASSERT_EQ(ok.Init(s, lng), 0);
    EXPECT_EQ(ok.type, 'c');
    EXPECT_EQ(ok.position, 'L');
    EXPECT_EQ(ok.decimals, 0);
    EXPECT_EQ(ok.width, 10);

    // A preset_type of 0 leaves the choice of type to Init; another value is set first, as a FIELD
    // would do. The timestamp row presets c and is still refused for its data type, so asking for
    // a character format does not make a date column acceptable.
    struct Refusal {
        const char* label;
        int sql_type;
        int preset_type;
        const char* msg;
    };
    const Refusal refusals[] = {
        {"date", SQL_TYPE_DATE, 0, "VALUES ARE: incompatible ODBC data type"},
        {"time", SQL_TYPE_TIME, 0, "VALUES ARE: incompatible ODBC data type"},
        {"timestamp", SQL_TYPE_TIMESTAMP, 'c', "VALUES ARE: incompatible ODBC data type"},
        {"integer shown as integer", SQL_INTEGER, 'l', "VALUES ARE: character format required"},
    };
    for (const Refusal& r : refusals) {
        SCOPED_TRACE(r.label);
        DbColumn col;
        ASSERT_EQ(col.Setup(s, "c", "c", r.sql_type, 10, 0, 1), 0);
        Format& f = v.Add();
        f.type = r.preset_type;
        f.AddValue("x", "y");
        // All rows share one session. Emptying its error list first means that the single message
        // counted below belongs to this row.
        s.Err().Clear();
        EXPECT_EQ(f.Init(s, col), -1);
        EXPECT_EQ(s.Err().ErrCode(), 70);
        ASSERT_EQ(s.Err().ItemCount(), 1);
        EXPECT_STREQ(s.Err().Msg(0), r.msg);
    }
}

// A value of a binding type that no display rule knows.
class BinaryValue : public rpt::DbValue {
  public:
    // The SQL type and the C type returned by ValType are both binary, while the other answers are
    // plausible, so the type is what is left for Init to object to.
    int SqlType() const override { return SQL_BINARY; }
    int Precision() const override { return 4; }
    int Scale() const override { return 0; }
    int Nullable() const override { return 0; }
    int DispWidth() const override { return 4; }
    void SetDispWidth(int) override {}
    // There is no data behind this value. It fits only a test in which Init refuses the type
    // without reading the contents.
    const void* Val() override { return nullptr; }
    int ValType() const override { return SQL_C_BINARY; }
    int ValSize() const override { return 4; }
    int64_t ValLen() const override { return 4; }
};

// This refusal has the form of a database error, with a native code and an SQLSTATE beside the
// message, and status 97 instead of the 70 that coded values give. Init takes the value directly
// here, so no column Setup is involved.
TEST(RptFormatInit, UnknownValueTypeIsRefused) {
    DbSession s;
    BinaryValue value;
    FormatVector v;
    EXPECT_EQ(v.Add().Init(s, value), -1);
    EXPECT_EQ(s.Err().ErrCode(), 97);
    ASSERT_EQ(s.Err().ItemCount(), 1);
    EXPECT_EQ(s.Err().SqlCode(0), 1027);
    EXPECT_STREQ(s.Err().SqlState(0), "S1C00");
    EXPECT_STREQ(s.Err().Msg(0), "ODBC data type not supported");
}

// Keys are read back and matched as text whatever type they were added with, so 0.1 added as a
// double has to become exactly "0.1" to be found. A lookup takes the first pair whose key matches,
// then the default if one is set, and otherwise returns the value it was given.
TEST(RptFormat, CodedTexts) {
    FormatVector v;
    Format& f = v.Add();
    EXPECT_FALSE(f.HasCodedValues());
    EXPECT_STREQ(f.CodedText("7"), "7");
    f.AddIntValue(0, "no");
    f.AddIntValue(1, "yes");
    f.AddDoubleValue(0.1, "tenth");
    f.AddValue("Abc", "first");
    f.AddValue("Abc", "second");
    EXPECT_STREQ(f.ValueKey(0), "0");
    EXPECT_STREQ(f.ValueKey(2), "0.1");
    // The five pairs have indexes 0 to 4; an index on either side of that range gives null.
    EXPECT_EQ(f.ValueKey(5), nullptr);
    EXPECT_EQ(f.ValueKey(-1), nullptr);
    EXPECT_STREQ(f.CodedText("1"), "yes");
    EXPECT_STREQ(f.CodedText("0.1"), "tenth");
    EXPECT_STREQ(f.CodedText("Abc"), "first"); // the first pair wins
    EXPECT_STREQ(f.CodedText("abc"), "abc");   // case matters
    EXPECT_STREQ(f.CodedText("7"), "7");       // without default, the value itself
    f.SetDefault("other");
    EXPECT_STREQ(f.CodedText("7"), "other");
    EXPECT_STREQ(f.CodedText("1"), "yes");
}

// AddCopy duplicates the source into another vector and gives it the column number passed in, so 2
// becomes 5. A member added to Format needs a line in both halves of this test, or nothing here
// notices when a copy drops it.
TEST(RptFormat, CopyTakesEveryFieldAndItsOwnColumn) {
    FormatVector session;
    Format& src = session.Add();
    src.SetName("total");
    src.SetQual("orders");
    src.SetColIdx(2);
    src.field = 1;
    src.type = 'M';
    src.position = 'R';
    src.width = 9;
    src.natural_width = 6;
    src.decimals = 2;
    src.suppress = rpt::SUPPRESS_UNTIL_GROUP;
    src.grouping = rpt::FMT_OPT_ON;
    src.currency = rpt::FMT_OPT_OFF;
    src.SetFmtStr("%Y");
    src.SetNullText("-");
    src.SetOverflowText("#");
    src.AddValue("1", "one");
    src.SetDefault("many");

    FormatVector stmt;
    Format& copy = stmt.AddCopy(src, 5);
    // The back reference must name the vector that holds the copy, not the source's.
    EXPECT_EQ(&copy.Vector(), &stmt);
    EXPECT_STREQ(copy.Name(), "total");
    EXPECT_STREQ(copy.Qual(), "orders");
    EXPECT_EQ(copy.ColIdx(), 5);
    EXPECT_EQ(copy.field, 1);
    EXPECT_EQ(copy.type, 'M');
    EXPECT_EQ(copy.position, 'R');
    EXPECT_EQ(copy.width, 9);
    EXPECT_EQ(copy.natural_width, 6);
    EXPECT_EQ(copy.decimals, 2);
    EXPECT_EQ(copy.suppress, rpt::SUPPRESS_UNTIL_GROUP);
    EXPECT_EQ(copy.grouping, rpt::FMT_OPT_ON);
    EXPECT_EQ(copy.currency, rpt::FMT_OPT_OFF);
    EXPECT_STREQ(copy.FmtStr(), "%Y");
    EXPECT_STREQ(copy.NullText(), "-");
    EXPECT_STREQ(copy.OverflowText(), "#");
    EXPECT_STREQ(copy.CodedText("1"), "one");
    EXPECT_STREQ(copy.CodedText("2"), "many");
    // The copy owns its coded values: changing the source does not reach it.
    src.SetDefault("changed");
    EXPECT_STREQ(copy.CodedText("2"), "many");
    // A column number of -1 means that the source's own number, 2, is kept.
    EXPECT_EQ(stmt.AddCopy(src, -1).ColIdx(), 2);
}

// Find goes by column number and gives null where no format is bound. ResetColumns sets the number
// of named formats to -1, so that they can be bound again for other columns. The unnamed format
// keeps its number, which is the only handle it has here.
TEST(RptFormatVector, FindAndResetColumns) {
    FormatVector v;
    Format& named = v.Add();
    named.SetName("a");
    named.SetColIdx(0);
    Format& anon = v.Add();
    anon.SetColIdx(1);
    EXPECT_EQ(v.Find(0), &named);
    EXPECT_EQ(v.Find(1), &anon);
    EXPECT_EQ(v.Find(2), nullptr);
    v.ResetColumns();
    EXPECT_EQ(named.ColIdx(), -1);
    EXPECT_EQ(v.Find(1), &anon); // only named formats are released
    named.SetColIdx(3);          // a released format binds afresh
    EXPECT_EQ(v.Find(3), &named);
    EXPECT_EQ(v.Count(), 2);
    v.Remove(&anon);
    EXPECT_EQ(v.Count(), 1);
    EXPECT_EQ(&v.At(0), &named);
}

// Adds a format and returns a reference that the lookup tests compare by address. A null qual
// leaves the qualifier unset, which makes a plain format. Callers hold several of these references
// across further calls, so Add must not move the formats already in the vector.
Format& named(FormatVector& v, const char* qual, const char* name) {
    Format& f = v.Add();
    f.SetName(name);
    if (qual != nullptr)
        f.SetQual(qual);
    return f;
}

// The search goes from strict to loose and ignores case: qualifier with name, then the unqualified
// format of that name, then the name under any qualifier. For Orders.name there is neither an
// Orders format nor a plain one called name, so the last step returns the one of Customers.
TEST(RptFormatVector, LookupOrder) {
    FormatVector v;
    EXPECT_EQ(v.Lookup(nullptr, "total"), nullptr);
    Format& cust = named(v, "Customers", "name");
    Format& plain = named(v, nullptr, "total");
    Format& orders = named(v, "Orders", "total");
    Format& only_q = named(v, "Orders", "qty");

    struct Case {
        const char* qual;
        const char* name;
        Format* want;
    };
    const Case cases[] = {
        {"ORDERS", "TOTAL", &orders}, // the qualified format before the plain one
        {nullptr, "TOTAL", &plain},   // without qualifier, the plain one first
        {"Parts", "total", &plain},   // an unknown qualifier falls back to the name
        {nullptr, "QTY", &only_q},    // then any qualifier
        {"customers", "NAME", &cust}, // names and qualifiers in any case
        {"Orders", "name", &cust},    // the name under another qualifier
        {nullptr, "missing", nullptr},
    };
    for (const Case& c : cases) {
        // A std::string must not be built from a null pointer, so a missing qualifier is written
        // as a dash.
        SCOPED_TRACE(std::string(c.qual ? c.qual : "-") + "." + c.name);
        // The pointers are compared because two of the formats share the name total.
        EXPECT_EQ(v.Lookup(c.qual, c.name), c.want);
    }
}

// Each block opens its own trace around one lookup. The first line shows the name as the caller
// spelled it, while the found line shows the stored format: TOTAL is asked for and Orders.total is
// reported.
TEST(RptFormatVector, LookupTrace) {
    FormatVector v;
    {
        RptTrace trace("Q3");
        // With an empty vector there is nothing to list, so the line about available formats must
        // be absent.
        v.Lookup("o", "x");
        std::string t = trace.text();
        EXPECT_NE(t.find(" FormatVector::Lookup [o.x]"), std::string::npos) << t;
        EXPECT_NE(t.find("  [o.x] not found"), std::string::npos) << t;
        EXPECT_EQ(t.find("available"), std::string::npos) << t;
    }
    named(v, "Orders", "total");
    named(v, nullptr, "qty");
    {
        RptTrace trace("Q3");
        // No format is qualified with Parts and total has no plain one here, so the trace shows
        // the retry by name before the hit under Orders.
        v.Lookup("Parts", "TOTAL");
        std::string t = trace.text();
        EXPECT_NE(t.find(" FormatVector::Lookup [Parts.TOTAL]"), std::string::npos) << t;
        EXPECT_NE(t.find(" not found, trying [TOTAL]"), std::string::npos) << t;
        EXPECT_NE(t.find(" found [Orders.total]"), std::string::npos) << t;
    }
    {
        RptTrace trace("Q3");
        v.Lookup(nullptr, "qty");
        EXPECT_NE(trace.text().find(" found [qty]"), std::string::npos) << trace.text();
    }
    {
        RptTrace trace("Q3");
        v.Lookup(nullptr, "price");
        std::string t = trace.text();
        EXPECT_NE(t.find(" FormatVector::Lookup [price]"), std::string::npos) << t;
        EXPECT_NE(t.find("  [price] not found, available formats:"), std::string::npos) << t;
        EXPECT_NE(t.find("\"total\""), std::string::npos) << t;
        EXPECT_NE(t.find("\"qty\""), std::string::npos) << t;
    }
}

} // namespace
