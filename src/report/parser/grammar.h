// The report language's parser: one call parses one statement from the scanner's token list and
// runs the statement routines of its productions.
//
// Threads: one parse at a time per process.
#pragma once

namespace rpt {

// 0 when one statement was recognised and its routines succeeded; non-zero when the parse failed
// or a routine ended it (the routine's status, or none, is in q_status).
int yyparse();

// The parser's own texts: "yacc stack overflow" for a full stack, else the message itself.
const char* grammar_message(const char* msgid);

// The grammar's name of a token number ("T_SELECT", "';'", "end-of-file"), or null when the
// grammar has no such token.
const char* grammar_token_name(int token);

// The left side and the length of the right side of a rule, as the trace numbers rules; false
// for no such rule.
bool grammar_rule(int rule, const char*& lhs, int& rhs_count);

} // namespace rpt
