// STRINGFMT beyond the case table: results of exactly 1023 and 1024 bytes, bytes no case text can
// hold, the declared widths for constant and non-constant arguments, text, copy and the locale.
#include <gtest/gtest.h>

#include <clocale>
#include <string>
#include <vector>

#include "engine/util/qstatus.h"
#include "expr/functions/string_sprintf.h"
#include "expr/harness/case_file.h"
#include "expr/harness/literal.h"
#include "expr/values/val_setup.h"
#include "fuzz/expr/stringfmt_fuzz.h"
#include "support/german_locale.h"

namespace {

using expr_test::literal_value;

// STRINGFMT over literal arguments (a string literal is given by its text, not its syntax).
std::unique_ptr<EXPR_SCALAR_SPRINTF> fmt_node(const std::string& format,
                                              const std::vector<std::string>& values) {
    // The constructor's count includes the format, hence the + 1, while SetParam numbers only the
    // values behind it, from 0.
    auto node = std::make_unique<EXPR_SCALAR_SPRINTF>(static_cast<int32_t>(values.size()) + 1);
    // The format starts as an empty string literal and gets its bytes through SetData, so it needs
    // no quoting and its size is given and not searched for.
    ValPtr f = literal_value("''");
    static_cast<STRING_VAL_ENTRY*>(f.get())->SetData(format.data(), format.size());
    node->expr = std::move(f);
    for (size_t i = 0; i < values.size(); i++)
        node->SetParam(static_cast<int32_t>(i), literal_value(values[i]));
    return node;
}

// The result text, or "error <message>".
std::string run(EXPR& node) {
    // q_info is a shared buffer; emptied first so that an error without a text of its own does not
    // show the text of an earlier one.
    q_info[0] = '\0';
    if (int rc = node.Eval())
        return "error " + std::to_string(rc) + " " + q_info;
    // Built from the text and its length, so size() is the length the node reports, which
    // LimitOf1023Bytes measures. A NULL result is checked first and shown as the word NULL.
    auto* r = static_cast<STRING_VAL_ENTRY*>(node.Result());
    EXPECT_EQ(r->ValType(), FldType_String);
    return r->Null() ? "NULL" : std::string(r->Text(), r->length);
}

// The form run() gives a failure: the status Eval returned, then the text in q_info.
const std::string kTooLong = "error 48 SPRINTF result string is too long";

TEST(StringFmt, LimitOf1023Bytes) {
    struct Case {
        std::string format;
        std::vector<std::string> values;
        size_t length; // 0: too long
    };
    // Pairs on both sides of the limit: "%1000d" with 23 more bytes makes 1023 and passes, with 24
    // it makes 1024 and fails. What counts is the output, not the format: "\\t" is two characters
    // but one byte, so 1022 + 1 fits. "%.1019f" of 1 is "1." and 1019 decimals, 1021 bytes. Behind
    // an escaped byte 0 the text is dropped from the result yet still counts towards the limit.
    const Case cases[] = {
        {"%1023d", {"1"}, 1023},
        {"a%1023d", {"1"}, 0},
        {"%1022d", {"1"}, 1022},
        {std::string(1023, 'x'), {"1"}, 1023},
        {std::string(1024, 'x'), {"1"}, 0},
        {"%1000d" + std::string(23, 'x'), {"1"}, 1023},
        {"%1000d" + std::string(24, 'x'), {"1"}, 0},
        {std::string(23, 'x') + "%1000d", {"1"}, 1023},
        {std::string(24, 'x') + "%1000d", {"1"}, 0},
        {std::string(1000, 'x') + "%s", {"'" + std::string(23, 's') + "'"}, 1023},
        {std::string(1000, 'x') + "%s", {"'" + std::string(24, 's') + "'"}, 0},
        {std::string(1000, 'x') + "%.23s", {"'" + std::string(5000, 's') + "'"}, 1023},
        // a copied conversion text of 23 and 24 bytes
        {std::string(1000, 'x') + "%" + std::string(21, '-') + "y", {"1"}, 1023},
        {std::string(1000, 'x') + "%" + std::string(22, '-') + "y", {"1"}, 0},
        {std::string(1000, 'x') + "%d%" + std::string(21, 'r'), {"1"}, 1023}, // the surplus rest
        {std::string(1000, 'x') + "%d%" + std::string(22, 'r'), {"1"}, 0},
        {std::string(1022, 'x') + "\\t", {"1"}, 1023},
        {std::string(1023, 'x') + "\\t", {"1"}, 0},
        // the overflow counts even behind an escaped byte 0
        {"ab\\0" + std::string(1100, 'x'), {"1"}, 0},
        {"ab\\0" + std::string(1000, 'x'), {"1"}, 2},
        {"%.1024f", {"1"}, 0},
        {"%.1019f", {"1"}, 1021},
    };
    for (const Case& c : cases) {
        // Formats run to over a thousand bytes, so the trace shows the first 40 and the size.
        SCOPED_TRACE(c.format.substr(0, 40) + "... of " + std::to_string(c.format.size()));
        auto node = fmt_node(c.format, c.values);
        std::string got = run(*node);
        // Length 0 is the mark for the error, so this table cannot ask for an empty result.
        if (c.length == 0)
            EXPECT_EQ(got, kTooLong);
        else
            EXPECT_EQ(got.size(), c.length) << got.substr(0, 60);
    }
}

TEST(StringFmt, OctalEscapeWrapsAtAByte) {
    // 0777 and 03777 are 255 modulo 256; 0400 is 0, which ends the result
    auto node = fmt_node("\\777|\\3777|\\400|x", {"1"});
    // The second escape has four digits and all are used: octal 3777 is 2047, or 7 * 256 + 255.
    // Stopping after three would leave a 7 in the result.
    EXPECT_EQ(run(*node), "\xff|\xff|");
}

// want is text because it holds either the declared width in decimal or "error " and the message.
struct WidthCase {
    const char* format;
    std::vector<std::string> values; // "col:<literal>" is a column of that value's type
    const char* want;
};

// "?1" gives a parameter with no value bound. "col:" is recognised only at the start, and what
// follows its four characters is an ordinary literal. Anything else is a constant.
ExprPtr argument(const std::string& text) {
    if (text == "?1") {
        ValPtr p;
        SetupPARAM_VAL(&p);
        static_cast<PARAM_VAL_ENTRY*>(p.get())->SetParamNo(1);
        return p;
    }
    if (text.rfind("col:", 0) == 0)
        return fuzz_row_value(literal_value(text.substr(4)));
    return literal_value(text);
}

TEST(StringFmt, DeclaredWidths) {
    const std::string s30 = "'" + std::string(30, 's') + "'";
    const std::string col30 = "col:" + s30;
    // With constant arguments the width is that of the actual result: "%d-%d" of 1 and 2 gives 3.
    // With a column it is the widest possible text: "%d" gives 11 for a sign and ten digits,
    // "%.2f" 313 for a sign, 309 digits, the point and two decimals. The total is capped at the
    // result limit: four "%f" of 317 would make 1268 and give 1023.
    const WidthCase cases[] = {
        {"%d", {"col:1"}, "11"},
        {"%u", {"col:1"}, "10"},
        {"%x", {"col:1"}, "8"},
        {"%#o", {"col:1"}, "12"},
        {"%+.12d", {"col:1"}, "13"},
        {"%c", {"col:1"}, "1"},
        {"%5c", {"col:1"}, "5"},
        {"%f", {"col:2.5"}, "317"},
        {"%.2f", {"col:2.5"}, "313"},
        {"%e", {"col:2.5"}, "14"},
        {"%g", {"col:2.5"}, "13"},
        {"%20g", {"col:2.5"}, "20"},
        {"%s", {col30}, "30"},
        {"%-40s", {col30}, "40"},
        {"%.5s", {col30}, "5"},
        {"%s", {"?1"}, "255"},
        {"%s", {"col:1"}, "error string argument required"},
        {"%d-%d", {"1", "2"}, "3"},
        {"%c", {"0"}, "0"},
        {"%s!", {"'abc'"}, "4"},
        {"%d", {"null:int"}, "0"},
        {"a\\tb\\x41%%", {"1"}, "5"},
        {"%d %d", {"col:1"}, "14"}, // the surplus "%" and the rest
        {"%-5y", {"col:1"}, "4"},   // copied as written
        {"%2000d", {"col:1"}, "1023"},
        {"%f%f%f%f", {"col:1.5", "col:1.5", "col:1.5", "col:1.5"}, "1023"},
        {"abc", {}, "3"},
        {"", {}, "0"},
    };
    for (const WidthCase& c : cases) {
        SCOPED_TRACE(c.format);
        auto node = std::make_unique<EXPR_SCALAR_SPRINTF>(static_cast<int32_t>(c.values.size()) + 1);
        // Here the format goes through the literal parser, unlike in fmt_node, so a new case with
        // a quote in its format must double it.
        node->expr = literal_value(std::string("'") + c.format + "'");
        for (size_t i = 0; i < c.values.size(); i++)
            node->SetParam(static_cast<int32_t>(i), argument(c.values[i]));
        FieldInfo info;
        q_info[0] = '\0';
        int rc = node->Info(&info);
        // Success and failure are folded into one string to compare with want; info is read only
        // when Info succeeded.
        std::string got = rc != 0 ? "error " + std::string(q_info) : std::to_string(info.display_width);
        EXPECT_EQ(got, c.want);
        if (rc == 0) {
            EXPECT_EQ(info.type, FldType_String);
            EXPECT_EQ(info.storage_length, info.display_width + 1);
        }
    }
}

TEST(StringFmt, FormatThatIsNotConstant) {
    // A column or parameter as format has no text yet when the node is described, so the only
    // width that can be declared is the limit of 1023, even though '%d' of 1 is one byte.
    for (const char* f : {"col:'%d'", "?1"}) {
        SCOPED_TRACE(f);
        EXPR_SCALAR_SPRINTF node(2);
        node.expr = argument(f);
        node.SetParam(0, literal_value("1"));
        FieldInfo info;
        ASSERT_EQ(node.Info(&info), 0) << q_info;
        EXPECT_EQ(info.display_width, 1023);
    }
    // An integer column as format is refused by Info already, before any row is evaluated.
    EXPR_SCALAR_SPRINTF node(2);
    node.expr = argument("col:5");
    node.SetParam(0, literal_value("1"));
    FieldInfo info;
    EXPECT_EQ(node.Info(&info), Q_INVEXPR);
    EXPECT_STREQ(q_info, "string argument required");
}

// count includes the format, so one value gives 2. Evaluating the copy shows that it carries the
// format and the values, not just the counts. The format alone must print without a trailing
// comma.
TEST(StringFmt, TextAndCopy) {
    auto node = fmt_node("%d-%s", {"4", "'x'"});
    EXPECT_EQ(expr_test::dump_text_of(node.get()), "STRINGFMT('%d-%s', 4, 'x')");
    ExprPtr copy;
    ASSERT_EQ(node->Copy(&copy, COPY_FULL), 0);
    auto* c = static_cast<EXPR_SCALAR_SPRINTF*>(copy.get());
    EXPECT_EQ(c->count, 2);
    EXPECT_EQ(c->param[1].type, PARAM::Type_Any);
    EXPECT_EQ(run(*c), "4-x");
    auto alone = fmt_node("only", {});
    EXPECT_EQ(expr_test::dump_text_of(alone.get()), "STRINGFMT('only')");
    EXPECT_EQ(run(*alone), "only");
}

// The format itself takes one place of the count, so 0 is refused by the constructor's assertion,
// whose text the death test matches.
TEST(StringFmtDeath, NoFormat) {
    EXPECT_DEATH(EXPR_SCALAR_SPRINTF(0), "pcount > 0");
}

// The decimal point stays "." whatever locale the process runs in.
TEST(StringFmt, DecimalPointWhateverTheLocale) {
    const char* previous = std::setlocale(LC_NUMERIC, nullptr);
    // Copied at once, because a later setlocale call may overwrite the string that the query
    // returned.
    std::string saved = previous != nullptr ? previous : "C";
    if (!vrex_test::german_locale_available() ||
        std::setlocale(LC_NUMERIC, vrex_test::kGermanLocale) == nullptr)
        GTEST_SKIP() << "no locale with a decimal comma could be built";
    auto node = fmt_node("%.2f|%g", {"2.5", "0.5"});
    std::string got = run(*node);
    // The locale belongs to the whole process, so it is put back before the comparison and before
    // other tests run. The skip above needs no restore: a setlocale that fails changes nothing.
    std::setlocale(LC_NUMERIC, saved.c_str());
    EXPECT_EQ(got, "2.50|0.5");
}

} // namespace
