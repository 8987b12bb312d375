// FIELD definitions made by old FIELD statements without a database: what each clause puts into
// the definition's format, the compatibility letter f, the date conversions, replacement and
// lookup, the CONVERT TO DATE text that does not fit, and the scanner putting the expressions of
// real definitions in place of their names.

#include <gtest/gtest.h>

#include <string>

#include "err_items.h"
#include "report/format/format_core.h"
#include "report/mgmt/engine.h"
#include "report/mgmt/engine_state.h"
#include "report/mgmt/field.h"
#include "report/odbc/session.h"
#include "scan_once.h"
#include "support/env_guard.h"

namespace {

// The format of a definition in one line: type, position, width.decimals, then what is set.
std::string describe(const rpt::Format& f) {
    std::string out;
    // A type letter of 0 means the statement named no type and is written as '-', and the same
    // goes for the position. FIELD X; alone therefore reads "- - -1.-1", where -1 is a width or
    // decimals that were not given.
    out += f.type != 0 ? static_cast<char>(f.type) : '-';
    out += ' ';
    out += f.position != 0 ? static_cast<char>(f.position) : '-';
    out += ' ' + std::to_string(f.width) + '.' + std::to_string(f.decimals);
    // From here on a part is added only when it is set, so an expected line without it also checks
    // that the statement left it unset.
    if (f.FmtStr() != nullptr)
        out += std::string(" pattern=") + f.FmtStr();
    if (f.suppress != 0)
        out += " suppress=" + std::to_string(f.suppress);
    if (f.grouping != 0)
        out += " grouping=" + std::to_string(f.grouping);
    if (f.currency != 0)
        out += " currency=" + std::to_string(f.currency);
    // The pointer is tested, not the text: NULL = '' sets an empty text and gives " null=" with
    // nothing behind it, which differs from no NULL clause.
    if (f.NullText() != nullptr)
        out += std::string(" null=") + f.NullText();
    if (f.OverflowText() != nullptr)
        out += std::string(" overflow=") + f.OverflowText();
    // The keys come out in the order of the definition, up to the first index that returns null.
    for (int i = 0; f.ValueKey(i) != nullptr; ++i)
        out += std::string(" ") + f.ValueKey(i) + "=" + f.CodedText(f.ValueKey(i));
    // The default is found by asking for a key that no case defines. Without a default CodedText
    // hands the key back, so "else=no such value" in an expected line means that no DEFAULT was
    // given.
    if (f.HasCodedValues())
        out += std::string(" else=") + f.CodedText("no such value");
    return out;
}

// Each test gets an engine of its own, started without a database and ended in TearDown, so
// field_list, fld and the session's formats begin afresh. Statements go in through run(), and the
// tests then look at the definitions, the error items or the scanner's output.
class RptFieldDef : public ::testing::Test {
  protected:
    void SetUp() override { start(nullptr); }
    void TearDown() override { rpt::engine_exit(); }

    // The options reach the engine through the environment, so the variable has to be set before
    // engine_init. SetUp has already called this once: a test that needs other options must call
    // engine_exit first.
    void start(const char* options) {
        env_.set("VREX_OPTIONS", options);
        ASSERT_EQ(rpt::engine_init(nullptr, nullptr), 0);
    }
    // One text may hold several statements. The result is 0 when they succeed, otherwise the error
    // code, such as 54 for a definition that is too long.
    int run(const std::string& text) {
        rpt::exec_string(text.data(), static_cast<int>(text.size()));
        return rpt::exec_run();
    }
    std::string items() const { return rpt_test::items_of(*rpt::qsession); }
    // The format of the definition in force under name, after running statement.
    std::string format_of(const std::string& statement, const char* name) {
        EXPECT_EQ(run(statement), 0) << statement << "\n" << items();
        rpt::Field* f = rpt::Field::Lookup(name);
        return f != nullptr ? describe(f->Fmt()) : "(none)";
    }
    // Adds up the field marks of the session's formats, which counts the formats that belong to
    // FIELD definitions. A replaced definition that left its format behind would raise the number.
    int field_formats() const {
        int n = 0;
        for (int i = 0; i < rpt::qsession->Formats().Count(); ++i)
            n += rpt::qsession->Formats().At(i).field;
        return n;
    }

    vrex_test::EnvGuard env_;
};

// A statement that defines X and the line describe() must give for it.
struct FormatCase {
    const char* statement;
    const char* format;
};

TEST_F(RptFieldDef, ClausesShapeTheFormat) {
    // In grouping and currency 0 is not stated, 1 is OFF and 2 is ON. The integer types set the
    // decimals to 0 where the others leave -1. Coded texts without a key start at 0; after 5 =
    // 'five' the text 'six' gets 6, and after the key 'A', which is no number, 'one' gets 1. A
    // DEFAULT takes no number, so 'first' behind it is still 0.
    const FormatCase cases[] = {
        {"FIELD X;", "- - -1.-1"},
        {"FIELD X DISPLAY AS RIGHT MONEY(10,2) GROUP OPTION IS ON;", "M R 10.2 grouping=2"},
        {"FIELD X DISPLAY AS MONEY(8) CURRENCY OPTION = OFF GROUP OPTION = OFF;",
         "M - 8.-1 grouping=1 currency=1"},
        {"FIELD X DISPLAY AS MONEY(8) CURRENCY OPTION IS ON;", "M - 8.-1 currency=2"},
        {"FIELD X DISPLAY AS LEFT FIXED(9,3);", "X L 9.3"},
        {"FIELD X DISPLAY AS CENTER FLOAT(7,1) GROUP OPTION IS ON;", "f C 7.1 grouping=2"},
        {"FIELD X DISPLAY AS DOUBLE(12,4);", "F - 12.4"},
        {"FIELD X DISPLAY AS INTEGER(5);", "l - 5.0"},
        {"FIELD X DISPLAY AS LONG(6);", "l - 6.0"},
        {"FIELD X DISPLAY AS SHORT(3);", "s - 3.0"},
        {"FIELD X DISPLAY AS DATE;", "D - -1.-1"},
        {"FIELD X DISPLAY AS DATE('%d/%m/%Y');", "D - -1.-1 pattern=%d/%m/%Y"},
        {"FIELD X DISPLAY AS DATE('%Y', 6);", "D - 6.-1 pattern=%Y"},
        {"FIELD X DISPLAY AS TIME;", "T - -1.-1"},
        {"FIELD X DISPLAY AS TIME(5);", "T - 5.-1"},
        {"FIELD X DISPLAY AS RIGHT CHAR(12);", "c R 12.-1"},
        {"FIELD X DISPLAY AS (6);", "- - 6.-1"},
        {"FIELD X DISPLAY AS (7,2) GROUP OPTION IS ON;", "- - 7.2 grouping=2"},
        {"FIELD X DISPLAY SUPPRESS REPEATING VALUES;", "- - -1.-1 suppress=1"},
        {"FIELD X DISPLAY SUPPRESS REPEATING VALUES UNTIL PAGE BREAK;", "- - -1.-1 suppress=2"},
        {"FIELD X DISPLAY SUPPRESS REPEATING VALUES UNTIL GROUP BREAK;", "- - -1.-1 suppress=3"},
        {"FIELD X DISPLAY SUPPRESS REPEATING VALUES UNTIL PAGE OR GROUP BREAK;", "- - -1.-1 suppress=4"},
        {"FIELD X DISPLAY AS (4) NULL IS 'n/a' OVERFLOW = '**';", "- - 4.-1 null=n/a overflow=**"},
        {"FIELD X DISPLAY NULL = '' OVERFLOW IS '#';", "- - -1.-1 null= overflow=#"},
        // Coded values: a text alone counts on from the value before it.
        {"FIELD X VALUES ARE ('open', 'closed', DEFAULT = '?');", "- - -1.-1 0=open 1=closed else=?"},
        {"FIELD X VALUES ARE (5 = 'five', 'six', 'A' = 'alpha', 'one', 2.5 = 'half');",
         "- - -1.-1 5=five 6=six A=alpha 1=one 2.5=half else=no such value"},
        {"FIELD X VALUES ARE (DEFAULT = 'other', 'first') DISPLAY AS CHAR(5);",
         "c - 5.-1 0=first else=other"},
    };
    // The cases share one engine and all define X, so a setting carried over from the case before
    // would show up in the next line.
    for (const FormatCase& c : cases)
        EXPECT_EQ(format_of(c.statement, "X"), c.format) << c.statement;
    EXPECT_EQ(field_formats(), 1) << "each statement replaced the one before";
}

TEST_F(RptFieldDef, CompatibilityLetterFClearsDecimalsWithEveryWidth) {
    // SetUp's engine runs without options and has to end before one with the letter can start.
    rpt::engine_exit();
    start("compat=f");
    // With the letter a width given alone sets the decimals to 0: (8) gives 8.0, where the default
    // gives 8.-1. Decimals that are written out stay, as in (8,2), and DATE without a width keeps
    // -1.-1.
    const FormatCase cases[] = {
        {"FIELD X DISPLAY AS (8);", "- - 8.0"},
        {"FIELD X DISPLAY AS (8,2);", "- - 8.2"},
        {"FIELD X DISPLAY AS MONEY(10);", "M - 10.0"},
        {"FIELD X DISPLAY AS MONEY(10,3);", "M - 10.3"},
        {"FIELD X DISPLAY AS FIXED(9,3);", "X - 9.3"},
        {"FIELD X DISPLAY AS CHAR(4);", "c - 4.0"},
        {"FIELD X DISPLAY AS DATE('%Y', 6);", "D - 6.0 pattern=%Y"},
        {"FIELD X DISPLAY AS DATE;", "D - -1.-1"},
    };
    for (const FormatCase& c : cases)
        EXPECT_EQ(format_of(c.statement, "X"), c.format) << c.statement;
}

TEST_F(RptFieldDef, TextsAndDateConversions) {
    // A null pointer here means that the definition must return null for that text.
    struct Case {
        const char* statement;
        const char* expr;
        const char* desc;
        const char* conv;
        int base;
    };
    // DATE without FROM converts by YYMD, a number alone gives GREG with that number as base,
    // SYSDATE gives UNIX, and a quoted text is taken as it stands with an optional base behind it.
    // The name X is unqualified, and these conversions succeed without a database, unlike the one
    // for Q.N further down.
    const Case cases[] = {
        {"FIELD X = PRICE * QTY DESCRIBE AS 'Total';", "PRICE * QTY", "Total", nullptr, 0},
        {"FIELD X = QTY + 1 DISPLAY AS (4);", "QTY + 1", nullptr, nullptr, 0},
        {"FIELD X DISPLAY AS DATE;", nullptr, nullptr, "YYMD", 0},
        {"FIELD X DISPLAY AS DATE('%d') FROM 1900;", nullptr, nullptr, "GREG", 1900},
        {"FIELD X DISPLAY AS DATE FROM SYSDATE;", nullptr, nullptr, "UNIX", 0},
        {"FIELD X DISPLAY AS DATE FROM 'YMD';", nullptr, nullptr, "YMD", 0},
        {"FIELD X DISPLAY AS DATE('%Y', 4) FROM 'Y2MD', 1950 DESCRIBE AS 'd';", nullptr, "d", "Y2MD", 1950},
    };
    // Building a std::string from a null pointer is undefined, and "(null)" also keeps a missing
    // text apart from an empty one.
    auto text = [](const char* t) { return std::string(t != nullptr ? t : "(null)"); };
    for (const Case& c : cases) {
        // Stops at a failure, because the lookup below could otherwise find the X of the case
        // before.
        ASSERT_EQ(run(c.statement), 0) << c.statement << "\n" << items();
        const rpt::Field* f = rpt::Field::Lookup("X");
        ASSERT_NE(f, nullptr) << c.statement;
        EXPECT_EQ(text(f->Expr()), text(c.expr)) << c.statement;
        EXPECT_EQ(text(f->Desc()), text(c.desc)) << c.statement;
        EXPECT_EQ(text(f->DateConv()), text(c.conv)) << c.statement;
        EXPECT_EQ(f->DateBase(), c.base) << c.statement;
    }
}

TEST_F(RptFieldDef, ReplacementAndLookup) {
    ASSERT_EQ(run("FIELD AMOUNT DISPLAY AS (5); FIELD OTHER DISPLAY AS (9);"), 0) << items();
    ASSERT_EQ(run("FIELD AMOUNT DISPLAY AS RIGHT MONEY(10,2);"), 0) << items();
    // Defined in capitals and looked up in small letters: case does not matter.
    rpt::Field* amount = rpt::Field::Lookup("amount");
    ASSERT_NE(amount, nullptr);
    EXPECT_EQ(describe(amount->Fmt()), "M R 10.2");
    EXPECT_EQ(rpt::field_list, amount) << "newest first";
    // AMOUNT was defined twice but counts once, next to OTHER.
    EXPECT_EQ(field_formats(), 2);
    // The session's formats serve the replacement only.
    EXPECT_EQ(rpt::qsession->Formats().Lookup(nullptr, "AMOUNT"), &amount->Fmt());

    // By qualified name first, then by name: Q2.X replaces Q1.X as well as X.
    ASSERT_EQ(run("FIELD Q1.X DISPLAY AS (1); FIELD Q2.X DISPLAY AS (2);"), 0) << items();
    rpt::Field* x = rpt::Field::Lookup("X");
    ASSERT_NE(x, nullptr);
    EXPECT_STREQ(x->QualName(), "Q2.X");
    EXPECT_EQ(rpt::Field::Lookup("q2.x"), x);
    // Q1.X is gone although Q2.X has another qualifier, and a qualifier alone, as in the next
    // line, finds nothing.
    EXPECT_EQ(rpt::Field::Lookup("Q1.X"), nullptr);
    EXPECT_EQ(rpt::Field::Lookup("Q2"), nullptr);
    ASSERT_EQ(run("FIELD Q2.X DISPLAY AS (3);"), 0) << items();
    EXPECT_EQ(describe(rpt::Field::Lookup("X")->Fmt()), "- - 3.-1");
    // A qualified name only matches whole: Q3.X finds no Q3.X and replaces Q2.X by name.
    ASSERT_EQ(run("FIELD X DISPLAY AS (4);"), 0) << items();
    // The new X has no qualifier, so the qualified name no longer finds it. The three formats left
    // are those of AMOUNT, OTHER and X.
    EXPECT_EQ(rpt::Field::Lookup("Q2.X"), nullptr);
    EXPECT_EQ(field_formats(), 3);
    EXPECT_EQ(rpt::fld, nullptr);
}

TEST_F(RptFieldDef, ConvertTextThatDoesNotFitIsNotSent) {
    // "FIELD Q.N CONVERT TO DATE('');" is 30 characters around the conversion text.
    const std::string fits(255 - 30, 'C');
    // 225 characters make a statement of 255, the longest that fits; this one makes 256.
    const std::string too_long = fits + "C";
    // Without a database the statement that fits is sent and fails there; the longer one fails
    // before anything is sent.
    EXPECT_NE(run("FIELD Q.N DISPLAY AS DATE FROM '" + fits + "';"), 0);
    // Only the length error is ruled out here; the text of the failed sending is left open.
    EXPECT_NE(items(), "- FIELD definition too long\n");
    EXPECT_EQ(run("FIELD Q.N DISPLAY AS DATE FROM '" + too_long + "', 1950;"), 54);
    // Exactly one item, although the run before failed too: the items do not pile up from run to
    // run.
    EXPECT_EQ(items(), "- FIELD definition too long\n");
    EXPECT_EQ(run("FIELD Q.N DISPLAY AS DATE FROM '" + too_long + "';"), 54);
    EXPECT_EQ(items(), "- FIELD definition too long\n");
    EXPECT_EQ(rpt::Field::Lookup("N"), nullptr) << "not in force";
    // The refused definition is not in the list but stays in fld with its whole conversion text.
    ASSERT_NE(rpt::fld, nullptr);
    EXPECT_STREQ(rpt::fld->DateConv(), too_long.c_str());
    // The next statement drops the unfinished definition; one without conversion needs no server.
    ASSERT_EQ(run("FIELD Q.N DISPLAY AS (3);"), 0) << items();
    EXPECT_EQ(rpt::fld, nullptr);
    EXPECT_NE(rpt::Field::Lookup("Q.N"), nullptr);
    EXPECT_EQ(field_formats(), 1);
}

TEST_F(RptFieldDef, ScannerPutsExpressionsInPlaceOfNames) {
    ASSERT_EQ(run("FIELD TOTAL = PRICE * QTY; FIELD TWICE = TOTAL * 2; FIELD PLAIN DISPLAY AS (3);"), 0)
        << items();
    // The second definition's expression was expanded when it was defined.
    EXPECT_STREQ(rpt::field_expr_lookup("TWICE"), "(PRICE * QTY) * 2");
    // An expression is put in with parentheses around it, so TWICE, stored as "(PRICE * QTY) * 2",
    // gains a second pair. Names behind a qualifier (o.total) and table names after FROM stay, as
    // does PLAIN, which has no expression. A blank follows the closing parenthesis even before a
    // comma.
    const struct {
        int flags;
        const char* text;
        const char* result;
    } cases[] = {
        {0x7F, "SELECT total, plain FROM t;", "SELECT (PRICE * QTY) , plain FROM t;"},
        {0x7F, "SELECT a FROM t WHERE twice > 1;", "SELECT a FROM t WHERE ((PRICE * QTY) * 2) > 1;"},
        {0x7F, "SELECT COUNT(*) FROM t GROUP BY total;", "SELECT COUNT(*) FROM t GROUP BY (PRICE * QTY) ;"},
        {0x7F, "SELECT a FROM t ORDER BY twice DESC;", "SELECT a FROM t ORDER BY ((PRICE * QTY) * 2) DESC;"},
        {0x7F, "SELECT o.total FROM total o;", "SELECT o.total FROM total o;"},
        {0x7F, "CREATE VIEW v PATH t WHERE total TO u;", "CREATE VIEW v PATH t WHERE (PRICE * QTY) TO u;"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(rpt_test::scan_once(*rpt::qsession, c.flags, c.text), c.result) << c.text;
}

TEST_F(RptFieldDef, ExpansionTwoLevelsDeepAndNoMore) {
    // Each expression names a field not yet defined when it is, so it stays as written.
    ASSERT_EQ(run("FIELD A = B + 1; FIELD B = C * 2; FIELD C = D - 3; FIELD X = X + 1;"), 0) << items();
    // B did not exist when A was defined, so nothing was expanded then and the work is left to the
    // scanner.
    EXPECT_STREQ(rpt::field_expr_lookup("A"), "B + 1");
    // Two levels: b gives C * 2, and C gives D - 3. Without the inner parentheses only the 3 would
    // be doubled.
    EXPECT_EQ(rpt_test::scan_once(*rpt::qsession, 0x7F, "SELECT b FROM t;"), "SELECT ((D - 3) * 2) FROM t;");
    // a needs a third level, through B and C to D - 3, and x names itself without end. Both hit
    // the same limit, so a chain that is merely deep is reported as a recursion too.
    for (const char* text : {"SELECT a FROM t;", "SELECT x FROM t;"})
        EXPECT_EQ(rpt_test::scan_once(*rpt::qsession, 0x7F, text),
                  "1: Statement too complex (recursion detected)")
            << text;
}

} // namespace
