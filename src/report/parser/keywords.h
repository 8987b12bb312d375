// Keyword and @function lookups of the report language's scanner.
//
// Threads: constant tables only.
#pragma once

namespace rpt {

constexpr int MAX_AT_ARGS = 5;

// An @function of the older notation and the SQL it stands for; %k is the k-th argument.
struct AtFunction {
    const char* name; // with its '@', upper case
    const char* sql_template;
    int arg_count;
};

// Token number of an upper-case keyword (exact comparison), T_IDENT when it is none.
int keyword_lookup(const char* text);

// The keyword text of a token number, or null.
const char* keyword_name(int token);

// The template and argument count of an upper-case @function name: 0, or -1 when unknown.
int atfunc_lookup(const char* name, const char*& sql_template, int& arg_count);

// Table sizes, for the tables' own tests.
int sql_keyword_count();
int report_keyword_count();
int atfunc_count();

} // namespace rpt
