/*
 * Turns the .test files of a folder into one list of parse cases, in file-name order and then
 * record order. A record that can't serve as a parse case stays in the list with status -1 and a
 * reason, so it can't vanish unnoticed.
 */
#include "engine/parser/case_file.h"

#include <algorithm>
#include <filesystem>

#include "support/sql_case_file.h"

namespace parser_test {

std::vector<SqlCase> read_sql_cases(const std::string& folder) {
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        if (entry.path().extension() == ".test")
            files.push_back(entry.path());
    // Directory iteration has no set order; sorting keeps the case order the same between runs.
    std::sort(files.begin(), files.end());
    std::vector<SqlCase> cases;
    for (const auto& f : files) {
        for (const vrex_test::SqlRecord& r : vrex_test::read_sql_file(f.string())) {
            SqlCase c;
            c.file = r.file;
            c.line = r.line;
            c.text = r.text;
            c.ok = r.kind == vrex_test::SqlRecordKind::StatementOk;
            c.status = r.status;
            c.info = r.info;
            // The parser cases only say whether a statement is accepted; anything else is a
            // record in the wrong folder.
            bool parse_case = c.ok || r.kind == vrex_test::SqlRecordKind::StatementError;
            // Besides a StatementOk or StatementError kind, a parse case needs exactly one run,
            // and that run without parameters.
            if (!r.error.empty() || !parse_case || r.runs.size() != 1 || r.runs[0].has_params) {
                c.ok = false;
                c.status = -1;
                c.info = r.error.empty() ? "not a parse case" : r.error;
            }
            cases.push_back(c);
        }
    }
    return cases;
}

} // namespace parser_test
