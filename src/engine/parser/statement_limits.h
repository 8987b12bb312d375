// The bounds every statement text must keep. Scanning, parsing and every later walk over a
// statement (type derivation, rewriting, evaluation, copying, freeing) recurse once per level of
// its expressions and hold all of its tokens and nodes at once; a client handler serves one client
// with an ordinary stack, and one statement must never end it or make it grow far beyond the size
// of the statement's text. The bounds lie far above what real statements use, and each refusal
// names its bound. The parser's 1600-entry state stack bounds right-recursive lists besides.
//
// Threads: constants only.
#pragma once

// Tokens (names, words, literals, operators) in one statement text. The scanner reads the whole
// text into tokens before the parser starts, so this bounds the parse's memory to a few megabytes
// whatever the text's length.
inline constexpr int SQL_MAX_TOKENS = 100000;

// Expression nodes one statement builds (operators, values, column references, calls).
inline constexpr int SQL_MAX_NODES = 50000;

// Levels of expression nesting, counted through the subqueries a statement nests: a chain such as
// 1+1+...+1 is as deep as it is long. The stack room each level takes is a few hundred bytes, so
// this keeps every walk far inside a handler's stack.
inline constexpr int SQL_MAX_DEPTH = 1000;

// Parameter markers ('?') in one statement: the most a signed 16-bit count, as the wire protocol
// describes them, can hold.
inline constexpr int SQL_MAX_PARAMS = 32767;
