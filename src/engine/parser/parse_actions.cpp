/*
 * Holds the process-wide pointer to the installed actions; replacing it returns the previous one
 * for restoring.
 */
#include "engine/parser/parse_actions.h"

namespace {
ParseActions* g_actions = nullptr;
}

ParseActions* parser_set_actions(ParseActions* actions) {
    ParseActions* previous = g_actions;
    g_actions = actions;
    return previous;
}

ParseActions* parser_actions() {
    return g_actions;
}
