// The parser-state base: the argument counters of function calls and IN lists, and the clause
// context the grammar is in (select list, outer join, WHERE, HAVING). The full parser state
// (expression stack, queries, the statement built) extends it.
//
// Threads: one parse at a time per process; the state is process-wide and unguarded.
#pragma once

#include <cstdint>
#include <vector>

// Bits of ParserState::state_flags. Bits 1-4 are the clause context; at most one is set.
inline constexpr uint32_t PS_NOT_PENDING = 1u << 0; // a NOT waits for BETWEEN, IN, LIKE, IS NULL
inline constexpr uint32_t PS_CTX_SELECT = 1u << 1;  // in the select list
inline constexpr uint32_t PS_CTX_JOIN = 1u << 2;    // in an outer join (ON)
inline constexpr uint32_t PS_CTX_WHERE = 1u << 3;   // in WHERE
inline constexpr uint32_t PS_CTX_HAVING = 1u << 4;  // in HAVING
inline constexpr uint32_t PS_AGGREGATE = 1u << 5;   // an aggregate's argument is being read
inline constexpr uint32_t PS_STAR_ITEM = 1u << 6;   // a '*' select item was added
inline constexpr uint32_t PS_CTX_MASK = PS_CTX_SELECT | PS_CTX_JOIN | PS_CTX_WHERE | PS_CTX_HAVING;

class ParserState {
  public:
    uint32_t state_flags = 0;
    // Arguments counted so far by the innermost function call or IN list.
    int arg_count = 0;
    // Saved counters of the enclosing calls.
    std::vector<int> arg_count_stack;

    // Saves the counter and starts a new one at 0 (at the '(' of a call, at IN).
    void PushArgCount();
    // Restores the saved counter; an empty stack is a broken grammar and panics.
    void PopArgCount();

    // Clause-context transitions. Each Start sets its bit and clears the other context bits.
    void StartSelectList() { SetContext(PS_CTX_SELECT); }
    void StartOuterJoinContext() { SetContext(PS_CTX_JOIN); }
    void StartWhere() { SetContext(PS_CTX_WHERE); }
    void StartHaving() { SetContext(PS_CTX_HAVING); }
    // The clause ends: its context bit and the aggregate bit are cleared.
    void EndWhere() { state_flags &= ~(PS_CTX_WHERE | PS_AGGREGATE); }
    void EndHaving() { state_flags &= ~(PS_CTX_HAVING | PS_AGGREGATE); }
    void EndOuterJoinContext() { state_flags &= ~(PS_CTX_JOIN | PS_AGGREGATE); }

    // The context bits alone (0 outside every clause).
    uint32_t ClauseContext() const { return state_flags & PS_CTX_MASK; }

    // Empties the base state, as every statement's reset does.
    void ResetState();

  private:
    void SetContext(uint32_t bit) { state_flags = (state_flags & ~PS_CTX_MASK) | bit; }
};
