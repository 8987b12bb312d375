// The scalar function table and the parser's action that builds a call from it.
#include "engine/parser/scalar_functions.h"

#include <cstdio>

#include "engine/parser/parser.h"
#include "engine/parser/sql_grammar.h"
#include "engine/util/qstatus.h"
#include "expr/expr_arith.h"
#include "expr/functions/convert.h"
#include "expr/functions/date_clock.h"
#include "expr/functions/date_funcs.h"
#include "expr/functions/date_strftime.h"
#include "expr/functions/if_nodes.h"
#include "expr/functions/num_funcs.h"
#include "expr/functions/string_scalar.h"
#include "expr/functions/string_slots.h"
#include "expr/functions/string_sprintf.h"

namespace {

// Makes a node whose shape is fixed. The unnamed int is ignored and is there so that this and
// counted have the same signature and fit the same table column.
template <class T> ExprPtr node(int) {
    return std::make_unique<T>();
}

// The nodes whose slots depend on the count.
template <class T> ExprPtr counted(int count) {
    // Passes the argument count to the constructor. LOCATE, STRINGFMT and RAND use it, the rows
    // whose least and most counts differ.
    return std::make_unique<T>(count);
}

// Stands in a row's upper limit for "no limit". No argument count is negative, so it cannot be
// mistaken for a real limit, but it has to be tested for before any comparison: every count is
// greater than -1.
constexpr int MANY = -1;

// clang-format off
constexpr ScalarFunctionDef kFunctions[] = {
    {TOK_ASCII, 1, 1, "ASCII", node<EXPR_SCALAR_ASCII>},
    {TOK_CHAR, 1, 1, "CHAR", node<EXPR_SCALAR_CHAR>},
    {TOK_CONCAT, 2, 2, "CONCAT", node<EXPR_BINARY_CAT>},
    {TOK_INSERT, 4, 4, "INSERT", node<EXPR_SCALAR_INSERT>},
    {TOK_LEFT, 2, 2, "LEFT", node<EXPR_SCALAR_LEFT>},
    {TOK_LTRIM, 1, 1, "LTRIM", node<EXPR_SCALAR_LTRIM>},
    {TOK_LENGTH, 1, 1, "LENGTH", node<EXPR_SCALAR_STRLEN>},
    {TOK_LOCATE, 2, 3, "LOCATE", counted<EXPR_SCALAR_LOCATE>},
    {TOK_LCASE, 1, 1, "LCASE", node<EXPR_SCALAR_LCASE>},
    {TOK_REPEAT, 2, 2, "REPEAT", node<EXPR_SCALAR_REPEAT>},
    {TOK_REPLACE, 3, 3, "REPLACE", node<EXPR_SCALAR_REPLACE>},
    {TOK_RIGHT, 2, 2, "RIGHT", node<EXPR_SCALAR_RIGHT>},
    {TOK_RTRIM, 1, 1, "RTRIM", node<EXPR_SCALAR_RTRIM>},
    {TOK_SPACE, 1, 1, "SPACE", node<EXPR_SCALAR_SPACE>},
    {TOK_STRINGFMT, 1, MANY, "STRINGFMT", counted<EXPR_SCALAR_SPRINTF>},
    {TOK_SUBSTRING, 3, 3, "SUBSTRING", node<EXPR_SCALAR_SUBSTR>},
    {TOK_UCASE, 1, 1, "UCASE", node<EXPR_SCALAR_UCASE>},
    {TOK_ABS, 1, 1, "ABS", node<EXPR_SCALAR_ABS>},
    {TOK_ACOS, 1, 1, "ACOS", node<EXPR_SCALAR_ACOS>},
    {TOK_ASIN, 1, 1, "ASIN", node<EXPR_SCALAR_ASIN>},
    {TOK_ATAN, 1, 1, "ATAN", node<EXPR_SCALAR_ATAN>},
    {TOK_ATAN2, 2, 2, "ATAN2", node<EXPR_SCALAR_ATAN2>},
    {TOK_BAND, 2, 2, "BAND", node<EXPR_SCALAR_BAND>},
    {TOK_BIT, 2, 2, "BIT", node<EXPR_SCALAR_BIT>},
    {TOK_CEILING, 1, 1, "CEILING", node<EXPR_SCALAR_CEIL>},
    {TOK_COS, 1, 1, "COS", node<EXPR_SCALAR_COS>},
    {TOK_COT, 1, 1, "COT", node<EXPR_SCALAR_COT>},
    {TOK_DEGREES, 1, 1, "DEGREES", node<EXPR_SCALAR_DEG>},
    {TOK_DIV, 2, 2, "DIV", node<EXPR_SCALAR_DIV>},
    {TOK_EXP, 1, 1, "EXP", node<EXPR_SCALAR_EXP>},
    {TOK_FLOOR, 1, 1, "FLOOR", node<EXPR_SCALAR_FLOOR>},
    {TOK_LOG, 1, 1, "LOG", node<EXPR_SCALAR_LOG>},
    {TOK_LOG10, 1, 1, "LOG10", node<EXPR_SCALAR_LOG10>},
    {TOK_MOD, 2, 2, "MOD", node<EXPR_SCALAR_MOD>},
    {TOK_PI, 0, 0, "PI", node<EXPR_SCALAR_PI>},
    {TOK_POWER, 2, 2, "POWER", node<EXPR_SCALAR_POW>},
    {TOK_RADIANS, 1, 1, "RADIANS", node<EXPR_SCALAR_RAD>},
    {TOK_RAND, 0, 1, "RAND", counted<EXPR_SCALAR_RAND>},
    {TOK_ROUND, 2, 2, "ROUND", node<EXPR_SCALAR_ROUND>},
    {TOK_SIGN, 1, 1, "SIGN", node<EXPR_SCALAR_SIGN>},
    {TOK_SIN, 1, 1, "SIN", node<EXPR_SCALAR_SIN>},
    {TOK_SQRT, 1, 1, "SQRT", node<EXPR_SCALAR_SQRT>},
    {TOK_TAN, 1, 1, "TAN", node<EXPR_SCALAR_TAN>},
    {TOK_TRUNCATE, 2, 2, "TRUNCATE", node<EXPR_SCALAR_TRUNC>},
    {TOK_CURDATE, 0, 0, "CURDATE", node<EXPR_SCALAR_CURDATE>},
    {TOK_CURTIME, 0, 0, "CURTIME", node<EXPR_SCALAR_CURTIME>},
    {TOK_DATE, 3, 3, "DATE", node<EXPR_SCALAR_DATE>},
    {TOK_DAYNAME, 1, 1, "DAYNAME", node<EXPR_SCALAR_DAYNAME>},
    {TOK_DAYOFMONTH, 1, 1, "DAYOFMONTH", node<EXPR_SCALAR_DAYOFMONTH>},
    {TOK_DAYOFWEEK, 1, 1, "DAYOFWEEK", node<EXPR_SCALAR_DAYOFWEEK>},
    {TOK_DAYOFYEAR, 1, 1, "DAYOFYEAR", node<EXPR_SCALAR_DAYOFYEAR>},
    {TOK_HOUR, 1, 1, "HOUR", node<EXPR_SCALAR_HOUR>},
    {TOK_MINUTE, 1, 1, "MINUTE", node<EXPR_SCALAR_MINUTE>},
    {TOK_MONTH, 1, 1, "MONTH", node<EXPR_SCALAR_MONTH>},
    {TOK_MONTHBEG, 1, 1, "MONTHBEG", node<EXPR_SCALAR_MONTHBEG>},
    {TOK_MONTHNAME, 1, 1, "MONTHNAME", node<EXPR_SCALAR_MONTHNAME>},
    {TOK_NOW, 0, 0, "NOW", node<EXPR_SCALAR_NOW>},
    {TOK_QUARTER, 1, 1, "QUARTER", node<EXPR_SCALAR_QUARTER>},
    {TOK_QUARTERBEG, 1, 1, "QUARTERBEG", node<EXPR_SCALAR_QUARTERBEG>},
    {TOK_SECOND, 1, 1, "SECOND", node<EXPR_SCALAR_SECOND>},
    {TOK_DATEFMT, 2, 2, "DATEFMT", node<EXPR_SCALAR_STRFTIME>},
    {TOK_TIME, 3, 3, "TIME", node<EXPR_SCALAR_TIME>},
    {TOK_TIMESTAMPADD, 3, 3, "TIMESTAMPADD", node<EXPR_SCALAR_TIMESTAMPADD>},
    {TOK_TIMESTAMPDIFF, 3, 3, "TIMESTAMPDIFF", node<EXPR_SCALAR_TIMESTAMPDIFF>},
    {TOK_WEEK, 1, 1, "WEEK", node<EXPR_SCALAR_WEEK>},
    {TOK_WEEKBEG, 1, 1, "WEEKBEG", node<EXPR_SCALAR_WEEKBEG>},
    {TOK_YEAR, 1, 1, "YEAR", node<EXPR_SCALAR_YEAR>},
    {TOK_YEARBEG, 1, 1, "YEARBEG", node<EXPR_SCALAR_YEARBEG>},
    {TOK_DATABASE, 0, 0, "DATABASE", nullptr},
    {TOK_IFNULL, 2, 2, "IFNULL", node<EXPR_SCALAR_IFNULL>},
    {TOK_USER, 0, 0, "USER", nullptr},
    {TOK_CONVERT, 2, 2, "CONVERT", node<EXPR_SCALAR_CONVERT>},
    {TOK_IF, 3, 3, "IF", node<EXPR_SCALAR_IF>},
    {TOK_CAST, 2, 2, "CAST", node<EXPR_SCALAR_CONVERT>},
};
// clang-format on

// Writes the count message of def for a call with count arguments.
void count_message(const ScalarFunctionDef& def, int count) {
    // MANY is tested first because such a row also has least != most and would otherwise print a
    // range ending in -1. STRINGFMT with no argument gives "0, expected at least 1", LOCATE with
    // one gives "1, expected 2..3", and SUBSTRING with two gives "2, expected 3".
    if (def.most == MANY)
        std::snprintf(q_info, Q_INFO_SIZE, "Bad function argument count: %d, expected at least %d", count,
                      def.least);
    else if (def.least != def.most)
        std::snprintf(q_info, Q_INFO_SIZE, "Bad function argument count: %d, expected %d..%d", count,
                      def.least, def.most);
    else
        std::snprintf(q_info, Q_INFO_SIZE, "Bad function argument count: %d, expected %d", count, def.least);
}

// Serves both a keyword that has no row and a row that has no maker. The message shows the
// keyword's number, since in the first case there is no row to take a name from. The status is
// Q_FAILED, which keeps it apart from the Q_INVEXPR of a wrong count.
int not_implemented(int fn) {
    std::snprintf(q_info, Q_INFO_SIZE, "Scalar function #%d not implemented", fn);
    return q_status = QERR(Q_FAILED);
}

} // namespace

// A view of the constant table, not a copy: it stays valid for the whole run and the caller frees
// nothing.
std::span<const ScalarFunctionDef> scalar_function_table() {
    return kFunctions;
}

// Searches the rows in order and returns the first with this keyword, so a second row for the same
// keyword would never be reached. The result points into the constant table; null means the
// keyword has no row.
const ScalarFunctionDef* scalar_function_def(int keyword) {
    for (const ScalarFunctionDef& def : kFunctions)
        if (def.keyword == keyword)
            return &def;
    return nullptr;
}

// Turns a function keyword and the current arg_count into a node on the expression stack. The
// checks go from the row to the count to the maker, and a failure at any of them pushes nothing. A
// function added to the table needs no change here as long as its row gives the limits and a
// maker.
int Parser::AddScalarFunction(int fn) {
    const ScalarFunctionDef* def = scalar_function_def(fn);
    if (def == nullptr)
        return not_implemented(fn);
    int count = arg_count;
    // Both limits are inclusive: RAND, with 0 and 1, accepts no argument or one. For a MANY row
    // only the lower limit applies.
    if (count < def->least || (def->most != MANY && count > def->most)) {
        count_message(*def, count);
        // count_message writes only the text, so the status is set here.
        return q_status = QERR(Q_INVEXPR);
    }
    // DATABASE and USER have rows without a maker. As the count was checked first, DATABASE with
    // one argument is reported as a bad count, and only the correct call with none reaches this
    // refusal. Calling the null maker below would crash.
    if (def->make == nullptr)
        return not_implemented(fn);
    // The maker is given the count alone, not the arguments. For LOCATE with three arguments it
    // builds EXPR_SCALAR_LOCATE(3); a maker from node ignores the number, which the check above
    // has already held to the row's limits. CAST and CONVERT build the same node class.
    return PushExpr(def->make(count));
}
