/*
 * Puts itself in place of the current parser actions while it lives, and records as text the tree
 * of each select item, WHERE and HAVING. The clause actions pass the expression stack through
 * BuildText; the subquery actions run the base Parser and take a snapshot before opening and after
 * closing. Because each object restores the actions it replaced, nested ones must be destroyed in
 * reverse order of creation.
 */
#include "engine/parser/building_parser.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "engine/parser/parse_entry.h"
#include "engine/util/qstatus.h"

namespace parser_build_test {

BuildingParser::BuildingParser() {
    previous_ = parser_set_actions(this);
}

BuildingParser::~BuildingParser() {
    parser_set_actions(previous_);
}

// Clears the records too, so a parser used for several texts holds those of the latest parse.
int BuildingParser::Reset() {
    trees.clear();
    starts.clear();
    ends.clear();
    resolved_depths.clear();
    max_open = 0;
    return Parser::Reset();
}

std::string BuildingParser::BuildText(const char* label, ExprPtr* root) {
    *root = EXPR::BuildExpr(expr_list);
    std::string text = label;
    if (*root == nullptr)
        return text + "<none>";
    // Dump runs twice: without a buffer to find the length, then into a buffer of that size plus
    // one byte. length returns to 0 in between because Dump advances it.
    int length = 0;
    (*root)->Dump(nullptr, &length);
    std::string dump(static_cast<size_t>(length) + 1, '\0');
    length = 0;
    (*root)->Dump(dump.data(), &length);
    dump.resize(static_cast<size_t>(length));
    return text + dump;
}

int BuildingParser::AddSelectColumn(const char* title) {
    auto column = std::make_unique<QueryColumn>();
    column->title = title;
    trees.push_back(BuildText("select:", &column->expr));
    cur_spec->AddColumn(std::move(column));
    // An aggregate in this item must not leave its mark on the next item or clause.
    state_flags &= ~PS_AGGREGATE;
    return 0;
}

int BuildingParser::SetWhere() {
    // The tree is local to the call; its text is what the tests compare.
    ExprPtr root;
    trees.push_back(BuildText("where:", &root));
    return 0;
}

int BuildingParser::SetHaving() {
    ExprPtr root;
    trees.push_back(BuildText("having:", &root));
    return 0;
}

StateSnapshot BuildingParser::Snapshot() const {
    return {state_flags,      arg_count,           arg_count_stack.size(),
            expr_list.size(), col_ref_list.size(), cur_spec.get()};
}

int BuildingParser::StartSubquery() {
    starts.push_back(Snapshot());
    int rc = Parser::StartSubquery();
    // Measured after the base call, so the subquery just opened is counted.
    max_open = std::max(max_open, save_state.size());
    return rc;
}

int BuildingParser::EndSubquery() {
    int rc = Parser::EndSubquery();
    ends.push_back(Snapshot());
    return rc;
}

int BuildingParser::ResolveSelect(QuerySpec* spec, int) {
    int depth = 0;
    // Counts the links up to the statement's own query: 0 for that query, 1 for a subquery
    // directly inside it.
    for (const QuerySpec* q = spec; q->query_up != nullptr; q = q->query_up)
        depth++;
    resolved_depths.push_back(depth);
    return 0;
}

// The parser argument is unnamed because its constructor has already installed it. q_info is
// emptied first so that text from an earlier failure can't pass for this one's.
int parse_with(BuildingParser&, const char* text) {
    q_info[0] = '\0';
    return qparse(text);
}

} // namespace parser_build_test
