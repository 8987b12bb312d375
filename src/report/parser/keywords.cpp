// The constant tables of the report language: SQL keywords (searched first), report keywords and
// the @function templates of the older notation.

#include "report/parser/keywords.h"

#include <cstring>
#include <string_view>
#include <unordered_map>

#include "report/parser/tokens.h"

namespace rpt {
namespace {

// Maps the words of the report language to token numbers and back, and the older @functions to SQL
// templates. Three constant tables hold the data. keyword_lookup goes through a hash index that is
// built from both keyword tables on first use, while keyword_name and atfunc_lookup walk the
// tables in order. The order of the entries therefore matters in two ways: the SQL table wins when
// a word stands in both, and the first entry of a token supplies its name. The only state is the
// index, which is not changed once built.
struct Keyword {
    const char* text;
    int token;
};

// Some tokens have two spellings, and the one listed first is the name keyword_name gives back:
// BAND before BITAND, CEILING before CEIL, INTEGER before INT. Swapping such a pair leaves
// keyword_lookup as it is but changes the reported name. The entries need no sorting, since
// lookups go through the hash index. A word must be in upper case here, because the comparison is
// exact. A word may also differ from its token's name: DATEFMT gives T_STRFTIME and STRINGFMT
// gives T_SPRINTF.
constexpr Keyword kSqlKeywords[] = {
    {"ABS", T_ABS},
    {"ACOS", T_ACOS},
    {"ADD", T_ADD},
    {"ALL", T_ALL},
    {"ALTER", T_ALTER},
    {"AND", T_AND},
    {"ANY", T_ANY},
    {"AS", T_AS},
    {"ASC", T_ASC},
    {"ASCII", T_ASCII},
    {"ASIN", T_ASIN},
    {"ATAN", T_ATAN},
    {"ATAN2", T_ATAN2},
    {"AUTOCOMMIT", T_AUTOCOMMIT},
    {"AVG", T_AVG},
    {"BAND", T_BAND},
    {"BITAND", T_BAND},
    {"BEGIN", T_BEGIN},
    {"BETWEEN", T_BETWEEN},
    {"BIT", T_BIT},
    {"BY", T_BY},
    {"CASCADE", T_CASCADE},
    {"CAST", T_CAST},
    {"CEILING", T_CEILING},
    {"CEIL", T_CEILING},
    {"CHARSET", T_CHARSET},
    {"CHAR", T_CHAR_TYPE},
    {"CHECK", T_CHECK},
    {"COLUMNS", T_COLUMNS},
    {"COMMIT", T_COMMIT},
    {"CONCAT", T_CONCAT},
    {"CONVERT", T_CONVERT},
    {"COS", T_COS},
    {"COT", T_COT},
    {"COUNT", T_COUNT},
    {"CREATE", T_CREATE},
    {"CURDATE", T_CURDATE},
    {"CURRENT", T_CURRENT},
    {"CURTIME", T_CURTIME},
    {"DATABASE", T_DATABASE},
    {"DATE", T_DATE_TYPE},
    {"DATEFMT", T_STRFTIME},
    {"DATETIME", T_DATETIME_TYPE},
    {"DAYNAME", T_DAYNAME},
    {"DAYOFMONTH", T_DAYOFMONTH},
    {"DAYOFWEEK", T_DAYOFWEEK},
    {"DAYOFYEAR", T_DAYOFYEAR},
    {"DEFAULT", T_DEFAULT},
    {"DEGREES", T_DEGREES},
    {"DELETE", T_DELETE},
    {"DESC", T_DESC},
    {"DESCRIBE", T_DESCRIBE},
    {"DISTINCT", T_DISTINCT},
    {"DIV", T_DIV},
    {"DOUBLE", T_DOUBLE_TYPE},
    {"DROP", T_DROP},
    {"ESCAPE", T_ESCAPE},
    {"EXISTS", T_EXISTS},
    {"EXP", T_EXP},
    {"FIELD", T_FIELD},
    {"FLOAT", T_FLOAT_TYPE},
    {"FLOOR", T_FLOOR},
    {"FN", T_FN},
    {"FOR", T_FOR},
    {"FOREIGN", T_FOREIGN},
    {"FROM", T_FROM},
    {"GRANT", T_GRANT},
    {"GROUP", T_GROUP},
    {"HAVING", T_HAVING},
    {"HOUR", T_HOUR},
    {"IF", T_IF},
    {"IFNULL", T_IFNULL},
    {"IN", T_IN},
    {"INDEX", T_INDEX},
    {"INSERT", T_INSERT},
    {"INTEGER", T_INTEGER_TYPE},
    {"INT", T_INTEGER_TYPE},
    {"INTO", T_INTO},
    {"IS", T_IS},
    {"JOIN", T_JOIN},
    {"KEY", T_KEY},
    {"LCASE", T_LCASE},
    {"LEFT", T_LEFT},
    {"LENGTH", T_LENGTH},
    {"LIKE", T_LIKE},
    {"LIMIT", T_LIMIT},
    {"LOCATE", T_LOCATE},
    {"LOG", T_LOG},
    {"LOG10", T_LOG10},
    {"LONGVARCHAR", T_LONGVARCHAR_TYPE},
    {"LTRIM", T_LTRIM},
    {"MATCHES", T_MATCHES},
    {"MAX", T_MAX},
    {"MIN", T_MIN},
    {"MINUTE", T_MINUTE},
    {"MOD", T_MOD},
    {"MONTH", T_MONTH},
    {"MONTHBEG", T_MONTHBEG},
    {"MONTHNAME", T_MONTHNAME},
    {"NOT", T_NOT},
    {"NOW", T_NOW},
    {"NULL", T_NULL},
    {"ODBC", T_ODBC},
    {"OF", T_OF},
    {"OJ", T_OJ},
    {"ON", T_ON},
    {"OPTION", T_OPTION},
    {"OR", T_OR},
    {"ORDER", T_ORDER},
    {"OUTER", T_OUTER},
    {"PI", T_PI},
    {"POWER", T_POWER},
    {"PRIMARY", T_PRIMARY},
    {"PRIVILEGES", T_PRIVILEGES},
    {"PUBLIC", T_PUBLIC},
    {"QUARTER", T_QUARTER},
    {"QUARTERBEG", T_QUARTERBEG},
    {"RADIANS", T_RADIANS},
    {"RAND", T_RAND},
    {"REFERENCES", T_REFERENCES},
    {"REPEAT", T_REPEAT},
    {"REPLACE", T_REPLACE},
    {"RESTRICT", T_RESTRICT},
    {"REVOKE", T_REVOKE},
    {"RIGHT", T_RIGHT},
    {"ROLLBACK", T_ROLLBACK},
    {"ROUND", T_ROUND},
    {"ROWLIMIT", T_ROWLIMIT},
    {"RTRIM", T_RTRIM},
    {"SECOND", T_SECOND},
    {"SELECT", T_SELECT},
    {"SET", T_SET},
    {"SIGN", T_SIGN},
    {"SIN", T_SIN},
    {"SMALLINT", T_SMALLINT_TYPE},
    {"SPACE", T_SPACE},
    {"SQL_CHAR", T_SQL_CHAR},
    {"SQL_DATE", T_SQL_DATE},
    {"SQL_DOUBLE", T_SQL_DOUBLE},
    {"SQL_FLOAT", T_SQL_FLOAT},
    {"SQL_INTEGER", T_SQL_INTEGER},
    {"SQL_LONGVARCHAR", T_SQL_LONGVARCHAR},
    {"SQL_SMALLINT", T_SQL_SMALLINT},
    {"SQL_TIME", T_SQL_TIME},
    {"SQL_TIMESTAMP", T_SQL_TIMESTAMP},
    {"SQL_TINYINT", T_SQL_TINYINT},
    {"SQL_VARCHAR", T_SQL_VARCHAR},
    {"SQL_TSI_SECOND", T_TSI_SECOND},
    {"SQL_TSI_MINUTE", T_TSI_MINUTE},
    {"SQL_TSI_HOUR", T_TSI_HOUR},
    {"SQL_TSI_DAY", T_TSI_DAY},
    {"SQL_TSI_WEEK", T_TSI_WEEK},
    {"SQL_TSI_MONTH", T_TSI_MONTH},
    {"SQL_TSI_QUARTER", T_TSI_QUARTER},
    {"SQL_TSI_YEAR", T_TSI_YEAR},
    {"SQRT", T_SQRT},
    {"STATISTICS", T_STATISTICS},
    {"STRINGFMT", T_SPRINTF},
    {"SUBSTRING", T_SUBSTRING},
    {"SUM", T_SUM},
    {"TABLE", T_TABLE},
    {"TABLES", T_TABLES},
    {"TAN", T_TAN},
    {"TIME", T_TIME_TYPE},
    {"TIMESTAMP", T_TIMESTAMP_TYPE},
    {"TIMESTAMPADD", T_TIMESTAMPADD},
    {"TIMESTAMPDIFF", T_TIMESTAMPDIFF},
    {"TINYINT", T_TINYINT_TYPE},
    {"TO", T_TO},
    {"TRUNCATE", T_TRUNCATE},
    {"UCASE", T_UCASE},
    {"UNION", T_UNION},
    {"UNIQUE", T_UNIQUE},
    {"UPDATE", T_UPDATE},
    {"USER", T_USER},
    {"VALUES", T_VALUES},
    {"VARCHAR", T_VARCHAR_TYPE},
    {"VIEW", T_VIEW},
    {"WEEK", T_WEEK},
    {"WEEKBEG", T_WEEKBEG},
    {"WHERE", T_WHERE},
    {"WITH", T_WITH},
    {"WORK", T_WORK},
    {"XOR", T_XOR},
    {"YEAR", T_YEAR},
    {"YEARBEG", T_YEARBEG},
};

// CREATE and FIELD are found in the SQL table first; here they only name their old forms.
constexpr Keyword kReportKeywords[] = {
    {"CREATE", T_OLDCREATE},
    {"FIELD", T_OLDFIELD},
    {"CLOSE", T_CLOSE},
    {"DATABASE", T_DATABASE},
    {"EXIT", T_EXIT},
    {"OPEN", T_OPEN},
    {"CALL", T_CALL},
    {"RUN", T_CALL},
    {"RETURN", T_RETURN},
    {"SYNTAX", T_SYNTAX},
    {"PRINTER", T_PRINTER},
    {"OUTPUT", T_OUTPUT},
    {"WIDTH", T_WIDTH},
    {"LOCALE", T_LOCALE},
    {"ECHO", T_ECHO},
    {"OFF", T_OFF},
    {"COLSEP", T_COLSEP},
    {"ROWSEP", T_ROWSEP},
    {"PAGESEP", T_PAGESEP},
    {"OVERFLOW", T_OVERFLOW},
    {"TERMINAL", T_TERMINAL},
    {"FILE", T_FILE},
    {"DIF", T_DIF},
    {"EXPORT", T_EXPORT},
    {"CONNECT", T_CONNECT},
    {"PATH", T_PATH},
    {"OCCURRENCE", T_OCCURRENCE},
    {"ARE", T_ARE},
    {"DISPLAY", T_DISPLAY},
    {"CENTER", T_CENTER},
    {"MONEY", T_MONEY},
    {"FIXED", T_FIXED},
    {"SHORT", T_SHORT_TYPE},
    {"LONG", T_LONG_TYPE},
    {"SUPPRESS", T_SUPPRESS},
    {"REPEATING", T_REPEATING},
    {"UNTIL", T_UNTIL},
    {"BREAK", T_BREAK},
    {"PAGE", T_PAGE},
    {"CURRENCY", T_CURRENCY},
    {"SYSDATE", T_SYSDATE},
    {"REPORT", T_REPORT},
    {"CALCULATE", T_CALCULATE},
    {"SKIP", T_SKIP},
    {"USING", T_USING},
    {"LINEAR", T_LINEAR},
    {"LIST", T_LIST},
    {"TODAY", T_TODAY},
    {"TITLE", T_TITLE},
};

// The templates also bridge differences in argument order and counting. @POS swaps its two
// arguments for LOCATE, and @DIFFTIME swaps its own so that the result is the first time minus the
// second. @SUBSTR counts from 0 and SUBSTRING from 1, so a start of 0 becomes (0)+1. @WEEKDAY
// turns day 1 into 0, and @YEAR turns 1995 into 95. Parentheses around %2 or a whole template keep
// operators in an argument, or around the call, from regrouping the expression. Each count equals
// the highest %k used, and it must stay within MAX_AT_ARGS.
constexpr AtFunction kAtFunctions[] = {
    {"@CHAR", "CHAR(%1)", 1},
    {"@LEFT", "LEFT(%1,%2)", 2},
    {"@LENGTH", "LENGTH(%1)", 1},
    {"@LOWER", "LCASE(%1)", 1},
    {"@NUM", "ASCII(%1)", 1},
    {"@POS", "LOCATE(%2,%1)", 2},
    {"@RIGHT", "RIGHT(%1,%2)", 2},
    {"@RPT", "REPEAT(%1,%2)", 2},
    {"@STRING", "STRINGFMT(%1,%2)", 2},
    {"@SUBSTR", "SUBSTRING(%1,(%2)+1,%3)", 3},
    {"@TRIM", "LTRIM(RTRIM(%1))", 1},
    {"@UPPER", "UCASE(%1)", 1},
    {"@VALUE", "CONVERT(%1,SQL_DOUBLE)", 1},
    {"@DATE", "DATE(%1,%2,%3)", 3},
    {"@DATETOCHAR", "DATEFMT(%2,%1)", 2},
    {"@DATEVALUE", "CONVERT(%1,SQL_DATE)", 1},
    {"@DAY", "DAYOFMONTH(%1)", 1},
    {"@DIFFTIME", "TIMESTAMPDIFF(SQL_TSI_SECOND,%2,%1)", 2},
    {"@HOUR", "HOUR(%1)", 1},
    {"@MINUTE", "MINUTE(%1)", 1},
    {"@MONTH", "MONTH(%1)", 1},
    {"@MONTHBEG", "MONTHBEG(%1)", 1},
    {"@NOW", "NOW()", 0},
    {"@QUARTER", "QUARTER(%1)", 1},
    {"@QUARTERBEG", "QUARTERBEG(%1)", 1},
    {"@SECOND", "SECOND(%1)", 1},
    {"@TIME", "TIME(%1,%2,%3)", 3},
    {"@TIMEVALUE", "CONVERT(%1,SQL_TIME)", 1},
    {"@WEEKBEG", "WEEKBEG(%1)", 1},
    {"@WEEKDAY", "(DAYOFWEEK(%1)-1)", 1},
    {"@YEAR", "(YEAR(%1)-1900)", 1},
    {"@YEARBEG", "YEARBEG(%1)", 1},
    {"@DAYS", "TIMESTAMPADD(SQL_TSI_DAY,%1,0)", 1},
    {"@WEEKS", "TIMESTAMPADD(SQL_TSI_WEEK,%1,0)", 1},
    {"@HOURS", "TIMESTAMPADD(SQL_TSI_HOUR,%1,0)", 1},
    {"@MINUTES", "TIMESTAMPADD(SQL_TSI_MINUTE,%1,0)", 1},
    {"@SECONDS", "TIMESTAMPADD(SQL_TSI_SECOND,%1,0)", 1},
    {"@ABS", "ABS(%1)", 1},
    {"@DIV", "DIV(%1,%2)", 2},
    {"@FRACT", "((%1)-FLOOR(%1))", 1},
    {"@INT", "FLOOR(%1)", 1},
    {"@MOD", "MOD(%1,%2)", 2},
    {"@ROUND", "ROUND(%1,-(%2))", 2},
    {"@BIT", "BIT(%1,%2)", 2},
    {"@BAND", "BAND(%1,%2)", 2},
};

} // namespace

namespace {

// Every statement word is looked up: one hash lookup instead of a walk over both tables. The SQL
// table goes in first, so its entries win as in the tables' order.
const std::unordered_map<std::string_view, int>& keyword_index() {
    // Built once, on the first call, and shared by later ones. The string_view keys point at the
    // tables' string literals, which live as long as the program, so no text is copied.
    static const std::unordered_map<std::string_view, int> index = [] {
        std::unordered_map<std::string_view, int> map;
        // emplace leaves an existing key alone, so this loop must run before the next one: CREATE
        // keeps T_CREATE, and the T_OLDCREATE entry of the report table is dropped.
        for (const Keyword& kw : kSqlKeywords)
            map.emplace(kw.text, kw.token);
        for (const Keyword& kw : kReportKeywords)
            map.emplace(kw.text, kw.token);
        return map;
    }();
    return index;
}

} // namespace

// The text must not be null, as a string_view is made from it. Case is not folded: "SELECT" gives
// T_SELECT, "select" gives T_IDENT, and so does an empty text.
int keyword_lookup(const char* text) {
    const auto& index = keyword_index();
    auto it = index.find(text);
    return it != index.end() ? it->second : T_IDENT;
}

// Walks the tables because the index only leads from text to token. The way back is not always the
// same: T_OLDCREATE gives "CREATE", which keyword_lookup turns into T_CREATE. T_IDENT has no entry
// and gives null.
const char* keyword_name(int token) {
    for (const Keyword& kw : kSqlKeywords) {
        if (kw.token == token)
            return kw.text;
    }
    for (const Keyword& kw : kReportKeywords) {
        if (kw.token == token)
            return kw.text;
    }
    return nullptr;
}

// The name is compared with its '@' and in upper case. The template handed out points into the
// constant table, so the caller must not free it.
int atfunc_lookup(const char* name, const char*& sql_template, int& arg_count) {
    for (const AtFunction& fn : kAtFunctions) {
        if (std::strcmp(fn.name, name) == 0) {
            sql_template = fn.sql_template;
            arg_count = fn.arg_count;
            return 0;
        }
    }
    // Both output arguments are left as they were, so a caller has to test the result before
    // reading them.
    return -1;
}

// Counts entries, not distinct tokens: CEILING and CEIL count as two.
int sql_keyword_count() {
    return static_cast<int>(sizeof kSqlKeywords / sizeof kSqlKeywords[0]);
}

// CREATE, FIELD and DATABASE stand in both tables, so the two sizes add up to three more than the
// number of words in the index.
int report_keyword_count() {
    return static_cast<int>(sizeof kReportKeywords / sizeof kReportKeywords[0]);
}

// Worked out from the array itself, so a new template is counted without further change.
int atfunc_count() {
    return static_cast<int>(sizeof kAtFunctions / sizeof kAtFunctions[0]);
}

} // namespace rpt
