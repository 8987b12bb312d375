// A parser for tests of tree building: the real expression actions, with the clause actions that
// take a tree (select item, WHERE, HAVING) building it and recording its text, the FROM actions
// and GROUP BY columns accepting, and resolution accepting every subquery. Each subquery's opening and
// closing is recorded with the state around it.
#pragma once

#include <string>
#include <vector>

#include "engine/parser/parser.h"

namespace parser_build_test {

// What the parser held at one point: flag bits, counters and stack depths.
struct StateSnapshot {
    uint32_t flags = 0;
    int arg_count = 0;
    size_t arg_stack = 0;
    size_t exprs = 0;
    size_t col_refs = 0;
    const QuerySpec* spec = nullptr;
    bool operator==(const StateSnapshot&) const = default;
};

class BuildingParser : public Parser {
  public:
    BuildingParser();
    ~BuildingParser() override;

    // "select:", "where:" or "having:" and the built tree's text, in parse order, at every level.
    std::vector<std::string> trees;
    // State at each StartSubquery (before it) and at each EndSubquery (after it), in order.
    std::vector<StateSnapshot> starts;
    std::vector<StateSnapshot> ends;
    // Query depth of each resolved subquery (1 directly inside the statement's query).
    std::vector<int> resolved_depths;
    // The most subqueries that were open at once.
    size_t max_open = 0;

    int Reset() override;
    int Select() override { return 0; }
    int AddSelectColumn(const char* title) override;
    int AddTable() override { return 0; }
    int SetCorrelationName(const char*) override { return 0; }
    int AddGroupByColumn() override { return 0; }
    int SetWhere() override;
    int SetHaving() override;
    int StartSubquery() override;
    int EndSubquery() override;
    int ResolveSelect(QuerySpec* spec, int star_mode) override;

    StateSnapshot Snapshot() const;

  private:
    ParseActions* previous_ = nullptr;
    // Builds the stack into one tree and records its text under label.
    std::string BuildText(const char* label, ExprPtr* root);
};

// Parses text with p installed: the status, and with it q_info.
int parse_with(BuildingParser& p, const char* text);

} // namespace parser_build_test
