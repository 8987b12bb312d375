// The parse cases of tests/sql/parse (format in tests/sql/README.md), read through the shared reader.
#pragma once

#include <string>
#include <vector>

namespace parser_test {

struct SqlCase {
    std::string file; // file name and line of the header, for messages
    int line = 0;
    std::string text; // the statement
    bool ok = true;
    int status = 0; // expected Q_* code when !ok
    std::string info;
};

// The cases of every .test file in folder (sorted by file name). A malformed record is returned with
// status -1 and the reason as info, so the test reports it.
std::vector<SqlCase> read_sql_cases(const std::string& folder);

} // namespace parser_test
