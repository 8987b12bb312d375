// The views of the random query test: made over the MART fixture on each road and in the oracle
// before the statements run (a view over a join, one over an outer join, one with a WHERE of its
// own, one of computed columns), and known to the generator as tables of their columns.
//
// Threads: constant tables; the making runs on the thread of the roads.
#pragma once

#include <string>
#include <vector>

#include "random/oracle.h"
#include "random/schema.h"
#include "runner/road.h"

namespace sql_random {

struct ViewDef {
    Table columns;                  // the view's name and its columns with their kinds
    const char* key;                // the column the view joins itself by (one the engine's paths serve)
    const char* unique;             // a column that tells its rows apart, or null
    bool outer;                     // over an outer join: a row's columns may be NULL
    const char* definition;         // CREATE VIEW, the same text for the engine and SQLite
    std::vector<const char*> reads; // the tables the view reads, by their names
};

const std::vector<ViewDef>& views();
// The view of that name, or null.
const ViewDef* view_def(const std::string& name);

// Makes every view through a road; false with the reason.
bool create_views(sql_runner::Road& road, std::string* error);
// Makes every view in the oracle; false with the reason.
bool create_views(Oracle& oracle, std::string* error);

} // namespace sql_random
