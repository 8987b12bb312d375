// The MART fixture as the generator sees it: its tables, their columns with the kind of value each
// holds as the engine reads it, and the joins along its paths; plus the values each column holds,
// read through the engine, for literals that meet rows.
//
// Threads: constant tables and plain values.
#pragma once

#include <map>
#include <string>
#include <vector>

namespace sql_random {

// What a column or expression holds. Dec: a packed or zoned item with decimals, which the engine
// delivers as the unscaled number in a DOUBLE; Real: a floating item.
enum class Kind { Int, Dec, Real, Text, Date };

bool numeric(Kind k);

struct Column {
    const char* name;
    Kind kind;
};

struct Table {
    const char* name;
    std::vector<Column> columns;
};

// A join condition the fixture's paths give: a.column = b.column.
struct Edge {
    const char* a;
    const char* a_column;
    const char* b;
    const char* b_column;
};

const std::vector<Table>& tables();
// A table or a view of the test (views.h) by its name.
const Table& table(const std::string& name);
const std::vector<Edge>& edges();

// The values of each column as the engine delivers them in written form ("NULL", "(empty)", ...),
// keyed "TABLE.column"; filled from the rows the oracle loads.
using Samples = std::map<std::string, std::vector<std::string>>;

} // namespace sql_random
