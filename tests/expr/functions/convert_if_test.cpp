// CONVERT, IF and IFNULL: value cases, result descriptions, texts, a condition over a row not
// loaded yet, copies and forced types.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/util/qstatus.h"
#include "expr/functions/convert.h"
#include "expr/functions/if_nodes.h"
#include "expr/harness/built_tree.h"
#include "expr/harness/case_file.h"
#include "expr/harness/literal.h"

namespace {

using expr_test::built_tree;

TEST(ConvertFn, Cases) {
    expr_test::run_case_file("convert_fn.txt");
}

TEST(IfFn, Cases) {
    expr_test::run_case_file("if_fn.txt");
}

// One tree to describe: columns supplies the literals behind $1, $2 and so on, and want is a type,
// a string type with its width after the slash, or the word error with the message.
struct DescribeCase {
    const char* expr;
    std::vector<std::string> columns;
    const char* want;
};

TEST(ConvertFn, Descriptions) {
    // Widths for a String target leave room for the longest text of the source type, such as 11
    // for an Int, enough for -2147483648, and 10 for a date like 2000-01-01. The type slot may be
    // a constant expression as well as a literal: 4 4 + is 8 and so gives Time, as the plain 8
    // does.
    const DescribeCase cases[] = {
        {"$1 2 CONVERT", {"'x'"}, "Date"},
        {"$1 3 CONVERT", {"1"}, "Double"},
        {"$1 4 CONVERT", {"1"}, "Double"},
        {"$1 5 CONVERT", {"1.5"}, "Int"},
        {"$1 7 CONVERT", {"1.5"}, "Int"},
        {"$1 10 CONVERT", {"1.5"}, "Int"},
        {"$1 8 CONVERT", {"1"}, "Time"},
        {"$1 9 CONVERT", {"1"}, "Timestamp"},
        // String targets: a string keeps its description, others by their type
        {"$1 1 CONVERT", {"'abcd'"}, "String/4"},
        {"$1 6 CONVERT", {"5"}, "String/11"},
        {"$1 11 CONVERT", {"2.5"}, "String/21"},
        {"$1 1 CONVERT", {"d:2000-01-01"}, "String/10"},
        {"$1 1 CONVERT", {"t:10:00:00"}, "String/8"},
        {"$1 1 CONVERT", {"ts:2000-01-01T10:00:00"}, "String/19"},
        {"?1 1 CONVERT", {}, "String/255"},
        // the type slot
        {"$1 $2 CONVERT", {"1", "5"}, "error CONVERT data type must be constant"},
        {"$1 null:int CONVERT", {"1"}, "error CONVERT data type is NULL"},
        {"$1 ?1 CONVERT", {"1"}, "error numeric argument required"}, // an unbound placeholder
        {"$1 12 CONVERT", {"1"}, "error CONVERT data type not supported"},
        {"$1 0 CONVERT", {"1"}, "error CONVERT data type not supported"},
        {"$1 'a' CONVERT", {"1"}, "error numeric argument required"},
        {"$1 4 4 + CONVERT", {"1"}, "Time"},
    };
    for (const DescribeCase& c : cases) {
        auto t = built_tree(c.expr, c.columns);
        EXPECT_EQ(t.Described(), c.want) << c.expr;
    }
}

TEST(IfFn, Descriptions) {
    // Two string branches take the wider width, so 'a' and 'bcd' give 3. Int with Double gives
    // Double in either order, and Date with Time gives Timestamp. A string beside a number is
    // refused unless the condition is constant: 1 'a' 2 has the width of 'a', because the other
    // branch no longer counts.
    const DescribeCase cases[] = {
        {"$1 'a' 'bcd' IF", {"1"}, "String/3"},
        {"$1 'abcd' 'b' IF", {"1"}, "String/4"},
        {"$1 1 2.5 IF", {"1"}, "Double"},
        {"$1 2.5 1 IF", {"1"}, "Double"},
        {"$1 d:2000-01-01 t:10:00:00 IF", {"1"}, "Timestamp"},
        {"$1 'a' 1 IF", {"1"}, "error IF resulting data type cannot be determined"},
        {"$1 1 'a' IF", {"1"}, "error IF resulting data type cannot be determined"},
        // a constant condition takes one branch's description
        {"1 'a' 2 IF", {}, "String/1"},
        {"0 'a' 2 IF", {}, "Int"},
        {"'' 'a' 2 IF", {}, "Int"},
        {"$1 5 IFNULL", {"'abc'"}, "error IFNULL resulting data type cannot be determined"},
        {"$1 'x' IFNULL", {"'abc'"}, "String/3"},
        {"$1 'xxxxx' IFNULL", {"'abc'"}, "String/5"},
        {"$1 2.5 IFNULL", {"3"}, "Double"},
        {"3 'x' IFNULL", {}, "Int"},
        {"null:int 'xy' IFNULL", {}, "String/2"},
    };
    for (const DescribeCase& c : cases) {
        auto t = built_tree(c.expr, c.columns);
        EXPECT_EQ(t.Described(), c.want) << c.expr;
    }
}

TEST(IfFn, WidthRaisedOnConvertedBranch) {
    // IFNULL(c, 5) over a String column of width 10 refuses; IFNULL(c, 'x') keeps width 10 and
    // a chosen text of another type would be refused at evaluation.
    auto t = built_tree("$1 'x' IFNULL", {"'abcdefghij'"});
    EXPECT_EQ(t.Described(), "String/10");
    // The row turns NULL after the description was taken, which selects the fallback. The width of
    // 10 is a maximum and not a length to fill, so the text comes back as one character.
    t.Load({"null:string"});
    EXPECT_EQ(t.Evaluated(), "string:'x'");
}

TEST(ConvertIfFn, Texts) {
    // Supported type codes print as SQL names, while 12, which is not a valid target, prints as
    // the number. A computed slot keeps its own text: 2 3 + amounts to 5 yet is written as (2 +
    // 3), not SQL_INTEGER.
    const std::pair<const char*, const char*> cases[] = {
        {"$1 5 CONVERT", "CONVERT($1, SQL_INTEGER)"},
        {"$1 1 CONVERT", "CONVERT($1, SQL_CHAR)"},
        {"$1 11 CONVERT", "CONVERT($1, SQL_VARCHAR)"},
        {"$1 12 CONVERT", "CONVERT($1, 12)"},
        {"$1 $2 CONVERT", "CONVERT($1, $2)"},
        {"$1 ?1 CONVERT", "CONVERT($1, ?)"},
        {"$1 2 3 + CONVERT", "CONVERT($1, (2 + 3))"},
        {"$1 1 'a' IF", "IF($1, 1, 'a')"},
        {"$1 $2 IFNULL", "IFNULL($1, $2)"},
    };
    for (const auto& [expr, want] : cases) {
        auto t = built_tree(expr);
        EXPECT_EQ(expr_test::dump_text_of(t.root.get()), want) << expr;
    }
}

// A column whose row may not be loaded yet: it then reads as NULL and needs its data.
class RowColumn : public expr_test::TestColumn {
  public:
    RowColumn() : TestColumn(1) {}
    // Follows the flag, so the column asks for its data until the test sets row_loaded.
    bool NeedsFieldData() override { return !row_loaded; }
    bool row_loaded = false;
};

TEST(IfFn, ConditionOverRowNotLoaded) {
    // Both nodes are set up so that a NULL condition selects the value 2, which is the second
    // parameter of IF and the first of IFNULL. The same expectations then serve for either.
    for (bool ifnull : {false, true}) {
        auto* col = new RowColumn();
        col->Load(expr_test::literal_value("null:int").get());
        std::unique_ptr<EXPR_SCALAR_CHOICE> node;
        if (ifnull) {
            node = std::make_unique<EXPR_SCALAR_IFNULL>();
            node->SetParam(0, expr_test::literal_value("2"));
        } else {
            node = std::make_unique<EXPR_SCALAR_IF>();
            node->SetParam(0, expr_test::literal_value("1"));
            node->SetParam(1, expr_test::literal_value("2"));
        }
        // The node owns the column from here. The plain pointer col stays usable because the node
        // lives to the end of the iteration.
        node->expr.reset(col);
        FieldInfo info;
        ASSERT_EQ(node->Info(&info), 0);
        ASSERT_EQ(node->Eval(), 0);
        // A NULL from a row that is not loaded must not count as a real NULL, which would have
        // chosen 2. The node answers NULL of type Int instead.
        EXPECT_EQ(expr_test::canonical(node->Result()), "null:int") << ifnull;
        // The value loaded next is NULL again, so the flag alone differs between the two
        // evaluations. A node that had kept its first answer would still give null:int.
        col->row_loaded = true;
        col->Load(expr_test::literal_value("null:int").get());
        ASSERT_EQ(node->Eval(), 0);
        EXPECT_EQ(expr_test::canonical(node->Result()), "int:2") << ifnull;
    }
}

TEST(ConvertIfFn, ForcedTypes) {
    FieldInfo info;
    // a String result refuses another type, at SetInfo with its description and at evaluation
    for (const char* expr : {"'5' 1 CONVERT", "$1 'a' 'b' IF", "$1 'b' IFNULL"}) {
        // The order of calls decides where the refusal shows. This tree is described first, and
        // SetInfo returns false as soon as it is handed that description.
        auto t = built_tree(expr, {"'a'"});
        ASSERT_EQ(t.root->Info(&info), 0) << expr;
        EXPECT_FALSE(t.root->SetInfo(FldType_Int, 0, &info)) << expr;
        auto u = built_tree(expr, {"'a'"});
        // With no description passed, SetInfo accepts the type, and the error comes later from
        // describing and from evaluating. A fresh tree keeps the earlier refusal out of this
        // check.
        ASSERT_TRUE(u.root->SetInfo(FldType_Int, 0, nullptr)) << expr;
        EXPECT_EQ(u.Described(), "error string value cannot take the forced type") << expr;
        EXPECT_EQ(u.Evaluated(), "error string value cannot take the forced type") << expr;
    }
    // other results pass through the forced type
    auto t = built_tree("'5' 5 CONVERT");
    ASSERT_TRUE(t.root->SetInfo(FldType_Double, 0, nullptr));
    EXPECT_EQ(t.Evaluated(), "double:5");
    auto c = built_tree("5 5 CONVERT");
    ASSERT_TRUE(c.root->SetInfo(FldType_String, 12, nullptr));
    EXPECT_EQ(c.Evaluated(), "string:'5'");
    auto i = built_tree("$1 1 2.5 IF", {"1"});
    // The branches 1 and 2.5 together describe as Double; forcing Int lets the chosen 1 come back
    // as an int.
    ASSERT_TRUE(i.root->SetInfo(FldType_Int, 0, nullptr));
    EXPECT_EQ(i.Evaluated(), "int:1");
}

TEST(ConvertIfFn, Copies) {
    auto t = built_tree("$1 1 2.5 IF", {"1"});
    ASSERT_EQ(t.Described(), "Double");
    ExprPtr copy;
    ASSERT_EQ(t.root->Copy(&copy, COPY_REF), 0);
    auto* node = dynamic_cast<EXPR_SCALAR_IF*>(copy.get());
    ASSERT_NE(node, nullptr);
    // The source was described before it was copied, so an invalid type here shows that the
    // derived description is not carried over to the copy.
    EXPECT_EQ(node->derived_info.type, FldType_Invalid);
    EXPECT_EQ(expr_test::dump_text_of(copy.get()), "IF($1, 1, 2.5)");
    auto c = built_tree("'7' 5 CONVERT");
    // This call puts a new tree into copy, so node, which points into the old one, must not be
    // used from here on.
    ASSERT_EQ(c.root->Copy(&copy, COPY_FULL), 0);
    ASSERT_EQ(copy->Eval(), 0);
    EXPECT_EQ(expr_test::canonical(copy->Result()), "int:7");
}

TEST(ConvertFn, LongInvalidTextIsCut) {
    std::string text(400, '7');
    text += "x";
    auto t = built_tree("'" + text + "' 5 CONVERT");
    std::string got = t.Evaluated();
    EXPECT_EQ(q_status, Q_INVEXPR);
    // The message is cut to fit Q_INFO_SIZE with its terminator, hence the minus 1; the harness
    // puts "error " in front of it.
    EXPECT_EQ(got.size(), std::string("error ").size() + Q_INFO_SIZE - 1);
    EXPECT_EQ(got.substr(0, 32), "error CONVERT: invalid number '7");
    // The closing quote is still there, so it is the quoted text that gets shortened and not the
    // end of the message.
    EXPECT_EQ(got.back(), '\'');
}

} // namespace

namespace {

// Passes a null buffer, so Dump runs for the length alone. The death tests use it to make a node
// visit its arguments.
int dump_length(EXPR& e) {
    int n = 0;
    e.Dump(nullptr, &n);
    return n;
}

TEST(ConvertIfFnDeath, MissingArguments) {
    // Each node is built inside the death statement with one argument more than the node before,
    // so the message names the first one missing: the operand, then parameter 0, then parameter 1.
    // The parentheses are escaped because the expected text is a regular expression.
    EXPECT_DEATH(
        {
            EXPR_SCALAR_CONVERT c;
            dump_length(c);
        },
        "Expr\\(\\)");
    EXPECT_DEATH(
        {
            EXPR_SCALAR_IF i;
            i.expr = expr_test::literal_value("1");
            dump_length(i);
        },
        "Param\\(0\\)");
    // Unlike the two checks above, this one goes through Info, which needs both branches to settle
    // the result type.
    EXPECT_DEATH(
        {
            EXPR_SCALAR_IF i;
            i.expr = expr_test::literal_value("1");
            i.SetParam(0, expr_test::literal_value("1"));
            FieldInfo info;
            i.Info(&info);
        },
        "Param\\(1\\)");
}

} // namespace
