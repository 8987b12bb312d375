/*
 * Keeps argument counts of nested calls on a stack: an inner call counts from 0, and the outer
 * count comes back when it ends.
 */
#include "engine/parser/parser_state.h"

#include "engine/util/panic.h"

void ParserState::PushArgCount() {
    arg_count_stack.push_back(arg_count);
    arg_count = 0;
}

void ParserState::PopArgCount() {
    if (arg_count_stack.empty())
        PANIC("arg_count_stack is empty");
    arg_count = arg_count_stack.back();
    arg_count_stack.pop_back();
}

void ParserState::ResetState() {
    state_flags = 0;
    arg_count = 0;
    arg_count_stack.clear();
}
