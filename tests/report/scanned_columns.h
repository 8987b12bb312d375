// For tests that execute statements the scanner never saw: DbStmt names result columns through the
// scanner's column map, which holds the entries of the last statement scanned in this process
// (another test's, in whatever order the tests run). Such tests start from an empty map.
//
// Threads: one test thread; the scanner's state is process-wide.
#pragma once

#include "report/parser/scanner_state.h"

namespace rpt_test {

inline void forget_scanned_columns() {
    rpt::scan_detail::g_col_map.clear();
}

} // namespace rpt_test
