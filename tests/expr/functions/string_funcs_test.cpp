// The string functions: value cases, result descriptions with constant and non-constant
// arguments, texts, build traces and copies, bytes above 127 in both character sets, forced types.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/trace_capture.h"
#include "engine/util/nls_ctype.h"
#include "engine/util/qstatus.h"
#include "expr/functions/string_scalar.h"
#include "expr/functions/string_slots.h"
#include "expr/harness/case_file.h"
#include "expr/harness/literal.h"
#include "expr/harness/ops.h"

namespace {

using expr_test::canonical;
using expr_test::literal_value;

std::string dump(EXPR* e) {
    return expr_test::dump_text_of(e);
}

// The tree of a postfix text whose columns $1 hold the given values.
ExprPtr tree(const std::string& text, const std::vector<std::string>& columns = {}) {
    std::vector<std::string> tokens;
    std::string err;
    EXPECT_TRUE(expr_test::tokenize(text, &tokens, &err)) << err;
    ExprPtr root;
    std::vector<expr_test::TestColumn*> cols;
    // params stays empty, so a placeholder such as ?1 remains unbound in these trees.
    std::vector<ValPtr> params;
    EXPECT_TRUE(expr_test::parse_postfix(tokens, params, &root, &cols, &err)) << err;
    // Column $1 takes columns[0]. The call to at() throws when a text names a column that has no
    // value, instead of reading past the end. The literal lives only until the end of the
    // statement that loads it.
    for (expr_test::TestColumn* c : cols)
        c->Load(literal_value(columns.at(static_cast<size_t>(c->number - 1))).get());
    return root;
}

// "String/W", "Int", or "error <message>".
std::string described(EXPR* e) {
    FieldInfo info;
    q_info[0] = '\0';
    int rc = e->Info(&info);
    if (rc != 0)
        return "error " + std::string(q_info);
    if (info.type == FldType_Int)
        return "Int";
    // A type that is neither Int nor String is returned as its number, so the mismatch shows up in
    // the caller's comparison.
    if (info.type != FldType_String)
        return "type " + std::to_string(info.type);
    // A string needs one byte of storage more than its width. Checking that here lets the tables
    // state the width alone: "String/9" also requires a storage length of 10.
    EXPECT_EQ(info.storage_length, info.display_width + 1);
    return "String/" + std::to_string(info.display_width);
}

TEST(StringFuncs, Cases) {
    // The character set stays in force after the test that sets it, and BytesAbove127 switches it.
    // Tests whose results depend on the set therefore choose it first.
    nls_set_charset("ISO8859-1");
    expr_test::run_case_file("string_funcs.txt");
}

TEST(StringFuncs, FormatCases) {
    expr_test::run_case_file("stringfmt.txt");
}

struct DeriveCase {
    const char* expr; // $1 is a column holding column's value; ?1 is unbound
    // Rows without $1 pass an empty text. It is not parsed as a literal, because tree() reads a
    // value only for a column that occurs in the expression.
    const char* column;
    const char* want;
};

// Constants and columns are mixed on purpose. A constant count can narrow the width or be refused
// during preparation, while a column or placeholder leaves the widest result: "3 SPACE" is
// String/3, but "$1 SPACE" over 7 is String/1024.
TEST(StringFuncs, Descriptions) {
    // The quotes make this a literal of 30 characters. It must be declared before the table, whose
    // rows keep pointers into it through c_str().
    const std::string c30 = "'" + std::string(30, 'c') + "'";
    // SUBSTRING from 5 in a width of 6 leaves 6 - 5 + 1 = 2. REPLACE of 'ab' by 'xyz' in 30 fits
    // 15 times and gives 45; a shorter new text keeps 30, since there may be no match. An unbound
    // text in a slot counts as 255, hence 6 + 255 = 261 for INSERT and 4 * 255 = 1020 for REPLACE.
    // REPEAT limits its width to 1024 even where 30 * 2147483647 exceeds 32 bits, but SPACE
    // refuses 1025.
    const DeriveCase cases[] = {
        {"$1 ASCII", "'ab'", "Int"},
        {"$1 LENGTH", "'ab'", "Int"},
        {"?1 LENGTH", "", "Int"},
        {"$1 LENGTH", "1", "error string argument required"},
        {"'a' $1 LOCATE", "'abc'", "Int"},
        {"'a' $1 2 LOCATE3", "'abc'", "Int"},
        {"'a' $1 0 LOCATE3", "'abc'", "Int"}, // the start is checked only at evaluation
        {"$1 'abc' LOCATE", "1", "error string argument required"},
        {"'a' $1 LOCATE", "1", "error string argument required"},
        {"$1 CHAR", "65", "String/1"},
        {"$1 CHAR", "2.5", "String/1"},
        {"$1 CHAR", "d:2000-01-01", "String/1"},
        {"?1 CHAR", "", "String/1"},
        {"$1 CHAR", "'a'", "error CHAR function requires numeric argument"},
        {"$1 UCASE", "'abcd'", "String/4"},
        {"$1 LCASE", "'abcd'", "String/4"},
        {"$1 LTRIM", "'abcd'", "String/4"},
        {"$1 RTRIM", "'abcd'", "String/4"},
        {"?1 UCASE", "", "String/0"},
        {"$1 LCASE", "5", "error string argument required"},
        {"$1 RTRIM", "t#5", "error string argument required"},
        // SPACE: the count when constant, else the cap
        {"3 SPACE", "", "String/3"},
        {"0 SPACE", "", "String/0"},
        {"1024 SPACE", "", "String/1024"},
        {"1025 SPACE", "", "error SPACE exceeded maximum size"},
        {"-1 SPACE", "", "error SPACE count is negative"},
        {"null:int SPACE", "", "String/0"},
        {"$1 SPACE", "7", "String/1024"},
        {"?1 SPACE", "", "String/1024"},
        {"$1 SPACE", "'a'", "error SPACE function requires numeric argument"},
        // LEFT, RIGHT: a constant count below the width
        {"$1 3 LEFT", "'abcdef'", "String/3"},
        {"$1 9 LEFT", "'abcdef'", "String/6"},
        {"$1 3 RIGHT", "'abcdef'", "String/3"},
        {"$1 $1 LEFT", "'abcdef'", "error numeric argument required"},
        {"'abcdef' $1 LEFT", "2", "String/6"},
        {"$1 ?1 LEFT", "'abcdef'", "String/6"},
        {"$1 -1 LEFT", "'abcdef'", "error LEFT count is negative"},
        {"$1 -1 RIGHT", "'abcdef'", "error RIGHT count is negative"},
        {"$1 null:int LEFT", "'abcdef'", "String/6"},
        {"$1 'x' LEFT", "'abcdef'", "error numeric argument required"},
        {"$1 1 LEFT", "5", "error string argument required"},
        // the slot is checked before the operand's type
        {"$1 'x' LEFT", "5", "error numeric argument required"},
        // SUBSTRING: 0 from beyond the width, the rest of it, or the length
        {"$1 2 3 SUBSTRING", "'abcdef'", "String/3"},
        {"$1 5 10 SUBSTRING", "'abcdef'", "String/2"},
        {"$1 7 1 SUBSTRING", "'abcdef'", "String/0"},
        {"$1 1 $1 SUBSTRING", "'abcdef'", "error numeric argument required"},
        {"$1 1 ?1 SUBSTRING", "'abcdef'", "String/6"},
        {"$1 0 1 SUBSTRING", "'abcdef'", "error SUBSTRING start is less than 1"},
        {"$1 1 -1 SUBSTRING", "'abcdef'", "error SUBSTRING length is negative"},
        // INSERT: the width plus the new text's, whatever the start and length
        {"$1 2 1 'XYZ' INSERT", "'abcdef'", "String/9"},
        {"$1 10 10 'XY' INSERT", "'abc'", "String/5"},
        {"$1 2 1 $1 INSERT", "'abcdef'", "String/12"},
        {"$1 2 1 ?1 INSERT", "'abcdef'", "String/261"},
        {"$1 0 1 'X' INSERT", "'abc'", "error INSERT start is less than 1"},
        {"$1 1 -1 'X' INSERT", "'abc'", "error INSERT length is negative"},
        // REPEAT: count times the width, at most the cap
        {"$1 3 REPEAT", "'ab'", "String/6"},
        {"$1 0 REPEAT", "'ab'", "String/0"},
        {"$1 600 REPEAT", "'ab'", "String/1024"},
        {"$1 2147483647 REPEAT", c30.c_str(), "String/1024"},
        {"$1 ?1 REPEAT", "'ab'", "String/1024"},
        {"$1 -1 REPEAT", "'ab'", "error REPEAT count is negative"},
        // REPLACE: the longest result the texts allow
        {"$1 'a' 'b' REPLACE", c30.c_str(), "String/30"},
        {"$1 'ab' '' REPLACE", c30.c_str(), "String/30"},
        {"$1 'a' 'xyz' REPLACE", c30.c_str(), "String/90"},
        {"$1 'ab' 'xyz' REPLACE", c30.c_str(), "String/45"},
        {"$1 '' 'xyz' REPLACE", c30.c_str(), "String/30"},
        {"$1 'a' $1 REPLACE", "'abcd'", "String/16"},
        {"$1 $1 '' REPLACE", "'abcd'", "String/4"},
        {"$1 'a' ?1 REPLACE", "'abcd'", "String/1020"},
        {"$1 'a' 1 REPLACE", "'abcd'", "error string argument required"},
    };
    for (const DeriveCase& c : cases) {
        SCOPED_TRACE(std::string(c.expr) + " over " + c.column);
        ExprPtr e = tree(c.expr, {c.column});
        // The comparison covers widths and messages alike, since described() turns a failed Info
        // into "error" and the text in q_info.
        EXPECT_EQ(described(e.get()), c.want);
    }
}

// Every result fits in the width declared for the same arguments (values as columns, so that
// nothing is computed when the statement is prepared).
TEST(StringFuncs, ResultsFitDeclaredWidths) {
    struct Case {
        const char* expr;
        std::vector<std::string> row;
    };
    // The rows aim at the longest results. INSERT at 10 in 'abc' appends and gives 3 + 4 = 7
    // bytes, replacing each 'a' of 'aaaa' by 'bcd' gives 12, and 'ab' repeated 512 times gives
    // exactly 1024.
    const Case cases[] = {
        {"$1 $2 $3 $4 INSERT", {"'abc'", "10", "5", "'wxyz'"}},
        {"$1 $2 $3 $4 INSERT", {"'abc'", "1", "0", "'wxyz'"}},
        {"$1 $2 $3 $4 INSERT", {"'abc'", "2", "1", "''"}},
        {"$1 $2 $3 REPLACE", {"'aaaa'", "'a'", "'bcd'"}},
        {"$1 $2 $3 REPLACE", {"'abab'", "'ab'", "'x'"}},
        {"$1 $2 $3 REPLACE", {"'abab'", "'b'", "'xyz'"}},
        {"$1 $2 REPEAT", {"'ab'", "512"}},
        {"$1 $2 REPEAT", {"'abc'", "2"}},
        {"$1 SPACE", {"1024"}},
        {"$1 SPACE", {"3"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.expr) + " " + c.row[0]);
        ExprPtr e = tree(c.expr, c.row);
        FieldInfo info;
        // Info runs before Eval, as it does when a statement is prepared, so the width is fixed
        // before the result exists. A result longer than this width would not fit the space
        // planned from it.
        ASSERT_EQ(e->Info(&info), 0) << q_info;
        ASSERT_EQ(e->Eval(), 0) << q_info;
        // The cast holds because INSERT, REPLACE, REPEAT and SPACE all give strings. A row with an
        // Int function such as LENGTH would need another check.
        auto* r = static_cast<STRING_VAL_ENTRY*>(e->Result());
        EXPECT_LE(r->length, static_cast<uint64_t>(info.display_width));
        EXPECT_LE(r->DisplayWidth(), static_cast<uint64_t>(info.display_width));
    }
}

// op is the name looked up in the operator table, and args stand in the order in which the SQL
// text writes them. trace_name is the class name expected for the root.
struct TextCase {
    const char* op;
    std::vector<const char*> args;
    const char* text;
    const char* trace_name;
};

// Built from the parser's node stack: the build trace names the class, the text the SQL name;
// a full copy gives the same text and value.
TEST(StringFuncs, TextsBuildAndCopy) {
    nls_set_charset("ISO8859-1");
    // Class and SQL name differ for LENGTH (EXPR_SCALAR_STRLEN) and SUBSTRING
    // (EXPR_SCALAR_SUBSTR). LOCATE and LOCATE3 give the same class and differ in the number of
    // arguments.
    const TextCase cases[] = {
        {"ASCII", {"'a'"}, "ASCII('a')", "EXPR_SCALAR_ASCII"},
        {"CHAR", {"65"}, "CHAR(65)", "EXPR_SCALAR_CHAR"},
        {"INSERT", {"'abc'", "1", "2", "'x'"}, "INSERT('abc', 1, 2, 'x')", "EXPR_SCALAR_INSERT"},
        {"LCASE", {"'A'"}, "LCASE('A')", "EXPR_SCALAR_LCASE"},
        {"LEFT", {"'abc'", "2"}, "LEFT('abc', 2)", "EXPR_SCALAR_LEFT"},
        {"LENGTH", {"'a '"}, "LENGTH('a ')", "EXPR_SCALAR_STRLEN"},
        {"LOCATE", {"'b'", "'abc'"}, "LOCATE('b', 'abc')", "EXPR_SCALAR_LOCATE"},
        {"LOCATE3", {"'b'", "'abc'", "2"}, "LOCATE('b', 'abc', 2)", "EXPR_SCALAR_LOCATE"},
        {"LTRIM", {"' a'"}, "LTRIM(' a')", "EXPR_SCALAR_LTRIM"},
        {"REPEAT", {"'a'", "3"}, "REPEAT('a', 3)", "EXPR_SCALAR_REPEAT"},
        {"REPLACE", {"'abc'", "'b'", "'x'"}, "REPLACE('abc', 'b', 'x')", "EXPR_SCALAR_REPLACE"},
        {"RIGHT", {"'abc'", "2"}, "RIGHT('abc', 2)", "EXPR_SCALAR_RIGHT"},
        {"RTRIM", {"'a '"}, "RTRIM('a ')", "EXPR_SCALAR_RTRIM"},
        {"SPACE", {"2"}, "SPACE(2)", "EXPR_SCALAR_SPACE"},
        {"SUBSTRING", {"'abc'", "2", "1"}, "SUBSTRING('abc', 2, 1)", "EXPR_SCALAR_SUBSTR"},
        {"UCASE", {"'a'"}, "UCASE('a')", "EXPR_SCALAR_UCASE"},
    };
    for (const TextCase& c : cases) {
        SCOPED_TRACE(c.op);
        const expr_test::OpEntry* op = expr_test::find_op(c.op);
        ASSERT_NE(op, nullptr);
        // The arguments go on the stack first and the function node last, so BuildExpr finds the
        // function on top with its arguments below it.
        ExprStack stack;
        for (const char* a : c.args)
            stack.push_back(literal_value(a));
        stack.push_back(op->make(*op, ""));
        // The capture starts after the literals and the function node have been made, so what it
        // records for this row begins with the build.
        engine_test::TraceCapture trace("Y3");
        ExprPtr root = EXPR::BuildExpr(stack);
        ASSERT_NE(root, nullptr);
        // The inner find gives the first line break and the outer one the second, so the heading
        // and the root's line are compared. Lines for the arguments follow and are ignored.
        // Without a second break, substr takes the whole text.
        EXPECT_EQ(trace.text().substr(0, trace.text().find('\n', trace.text().find('\n') + 1)),
                  std::string("Y3: EXPR::BuildExpr()\nY3:   1) ") + c.trace_name);
        EXPECT_EQ(dump(root.get()), c.text);
        ExprPtr copy;
        ASSERT_EQ(root->Copy(&copy, COPY_FULL), 0);
        ASSERT_NE(copy, nullptr);
        EXPECT_EQ(copy->ExprType(), root->ExprType());
        EXPECT_EQ(dump(copy.get()), c.text);
        // Root and copy are evaluated separately and the results compared afterwards, so a copy
        // that lost an argument or shared its state wrongly would show up in the value and not
        // only in the text.
        ASSERT_EQ(root->Eval(), 0) << q_info;
        ASSERT_EQ(copy->Eval(), 0) << q_info;
        EXPECT_EQ(canonical(copy->Result()), canonical(root->Result()));
    }
}

// Both forms are the same class, so the text has to follow the argument count. Two arguments write
// no start, and a third is written even when it is an unbound placeholder, shown as "?".
TEST(StringFuncs, LocateDumpsItsStartOnlyWhenGiven) {
    EXPECT_EQ(dump(tree("'b' $1 LOCATE", {"'x'"}).get()), "LOCATE('b', $1)");
    EXPECT_EQ(dump(tree("'b' $1 ?1 LOCATE3", {"'x'"}).get()), "LOCATE('b', $1, ?)");
}

// The counts 1 and 4 lie just outside the permitted 2 and 3. LEFT has its operand but no count, so
// the panic names Param(0); UCASE has no operand and panics on Expr().
TEST(StringFuncsDeath, BrokenInvariants) {
    EXPECT_DEATH(EXPR_SCALAR_LOCATE(4), "pcount == 2 \\|\\| pcount == 3");
    EXPECT_DEATH(EXPR_SCALAR_LOCATE(1), "pcount == 2 \\|\\| pcount == 3");
    EXPECT_DEATH(
        {
            EXPR_SCALAR_LEFT left;
            left.expr = literal_value("'a'");
            int n = 0;
            left.Dump(nullptr, &n);
        },
        "Param\\(0\\)");
    EXPECT_DEATH(
        {
            EXPR_SCALAR_UCASE up;
            int n = 0;
            up.Dump(nullptr, &n);
        },
        "Expr\\(\\)");
}

// Bytes above 127: case mapping follows the current set's tables; ASCII, LENGTH and the
// positions count bytes.
TEST(StringFuncs, BytesAbove127) {
    struct Case {
        const char* charset;
        const char* op;
        std::string in;
        std::string want;
    };
    // A hex escape runs on as long as hex digits follow. The letters after the escapes here are z
    // and Z, which end it; a letter from a to f in that place would be read as part of the escape.
    const Case cases[] = {
        {"ISO8859-1", "UCASE", "a\xe9z", "A\xc9Z"},     {"ISO8859-1", "LCASE", "A\xc9Z", "a\xe9z"},
        {"ISO8859-1", "UCASE", "\xff\xdf", "\xff\xdf"}, // no upper case in the set
        {"HPROMAN8", "UCASE", "\xc5", "\xdc"},          // e acute
        {"HPROMAN8", "LCASE", "\xdc", "\xc5"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.charset) + " " + c.op);
        nls_set_charset(c.charset);
        ExprPtr e = tree(std::string("$1 ") + c.op, {"'x'"});
        // The operators in this table take one argument, so the column is the operand held in
        // expr. The 'x' given to tree() serves to type the column as a string and is replaced
        // below.
        auto* col = static_cast<expr_test::TestColumn*>(static_cast<EXPR_UNARY*>(e.get())->expr.get());
        ValPtr v = literal_value("''");
        // The bytes are set directly with their length, so they reach the column without passing
        // through the literal parser.
        static_cast<STRING_VAL_ENTRY*>(v.get())->SetData(c.in.data(), c.in.size());
        col->Load(v.get());
        ASSERT_EQ(e->Eval(), 0);
        auto* r = static_cast<STRING_VAL_ENTRY*>(e->Result());
        // The text is built from pointer and length, so the comparison covers the exact number of
        // bytes and does not depend on a terminator.
        EXPECT_EQ(std::string(r->Text(), r->length), c.want);
    }
    // Goes back to the set the other tests use, since the last row above left HPROMAN8 in force.
    nls_set_charset("ISO8859-1");
    ValPtr high = literal_value("''");
    // Three bytes: 0xe9, 0xe8 and a blank. ASCII must read the first as unsigned, 14 * 16 + 9 =
    // 233 and not -23. LENGTH counts one for each high byte and leaves out the trailing blank,
    // which gives 2.
    static_cast<STRING_VAL_ENTRY*>(high.get())->SetData("\xe9\xe8 ", 3);
    ExprPtr ascii = tree("$1 ASCII", {"'x'"});
    ExprPtr length = tree("$1 LENGTH", {"'x'"});
    static_cast<expr_test::TestColumn*>(static_cast<EXPR_UNARY*>(ascii.get())->expr.get())->Load(high.get());
    static_cast<expr_test::TestColumn*>(static_cast<EXPR_UNARY*>(length.get())->expr.get())->Load(high.get());
    ASSERT_EQ(ascii->Eval(), 0);
    ASSERT_EQ(length->Eval(), 0);
    EXPECT_EQ(canonical(ascii->Result()), "int:233");
    EXPECT_EQ(canonical(length->Result()), "int:2");
}

// The caps: exactly 1024 bytes pass, one more fails.
TEST(StringFuncs, RepeatAndSpaceCaps) {
    struct Case {
        const char* expr;
        const char* want; // "len N" or the message
    };
    // The limit applies to the bytes of the result and not to the count: 3 * 341 = 1023 passes and
    // 3 * 342 = 1026 fails. The largest count still passes with an empty text, because the result
    // is empty.
    const Case cases[] = {
        {"'ab' 512 REPEAT", "len 1024"},
        {"'ab' 513 REPEAT", "REPEAT exceeded maximum size"},
        {"'abc' 341 REPEAT", "len 1023"},
        {"'abc' 342 REPEAT", "REPEAT exceeded maximum size"},
        {"'a' 1024 REPEAT", "len 1024"},
        {"'a' 2147483647 REPEAT", "REPEAT exceeded maximum size"},
        {"'' 2147483647 REPEAT", "len 0"},
        {"1024 SPACE", "len 1024"},
        {"1025 SPACE", "SPACE exceeded maximum size"},
        {"2147483647 SPACE", "SPACE exceeded maximum size"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expr);
        ExprPtr e = tree(c.expr);
        // The wanted text is either a length or a message, so q_info is cleared to keep the
        // message of the previous row from matching by accident.
        q_info[0] = '\0';
        int rc = e->Eval();
        if (rc == 0)
            EXPECT_EQ("len " + std::to_string(static_cast<STRING_VAL_ENTRY*>(e->Result())->length), c.want);
        else
            EXPECT_EQ(std::string(q_info), c.want);
    }
}

// String results refuse a forced non-String type; ASCII, LENGTH and LOCATE convert their Int,
// the 0 of a NULL argument included.
TEST(StringFuncs, ForcedTypes) {
    nls_set_charset("ISO8859-1");
    for (const char* text :
         {"'a' UCASE", "'abc' 2 LEFT", "'ab' 2 REPEAT", "65 CHAR", "'a' 'b' 'c' REPLACE"}) {
        SCOPED_TRACE(text);
        ExprPtr e = tree(text);
        // Setting the forced type succeeds even though the function gives a string. The refusal
        // comes at Eval, when the string value is stored.
        ASSERT_TRUE(e->SetInfo(FldType_Int, 0, nullptr));
        q_info[0] = '\0';
        EXPECT_EQ(e->Eval(), Q_INVEXPR);
        EXPECT_STREQ(q_info, "string value cannot take the forced type");
    }
    // These functions give 0 and not NULL for a NULL argument, so there is a number to convert and
    // the result is double:0. 'ab ' has length 2 because the trailing blank does not count.
    const std::pair<const char*, const char*> ints[] = {
        {"'A' ASCII", "double:65"},       {"null:string ASCII", "double:0"},
        {"'ab ' LENGTH", "double:2"},     {"null:string LENGTH", "double:0"},
        {"'b' 'abc' LOCATE", "double:2"}, {"null:string 'abc' LOCATE", "double:0"},
    };
    for (const auto& [text, want] : ints) {
        SCOPED_TRACE(text);
        ExprPtr e = tree(text);
        // The forced type has to be set before Eval, since the conversion takes place when the
        // result is stored.
        ASSERT_TRUE(e->SetInfo(FldType_Double, 0, nullptr));
        ASSERT_EQ(e->Eval(), 0) << q_info;
        EXPECT_EQ(canonical(e->Result()), want);
    }
}

} // namespace
