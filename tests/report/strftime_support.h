// Helpers of the report date formatter tests: the SQL engine tests' dates (tm_of) and result
// record, and one formatting call through the report's formatter.
//
// Threads: one test thread; no state of its own.
#pragma once

#include <ctime>
#include <string>

#include "expr/date_format_support.h"
#include "report/format/strftime.h"

namespace rpt_test {

using vrex_test::Formatted;
using vrex_test::tm_of;

// format_strftime into a buffer of size bytes, filled with '#' first.
inline Formatted format_into(const char* pattern, const struct tm& tm, size_t size = 1024) {
    std::string buffer(size, '#');
    int n = rpt::format_strftime(buffer.data(), size, pattern, &tm);
    return {n, size > 0 ? std::string(buffer.c_str()) : std::string()};
}

} // namespace rpt_test
