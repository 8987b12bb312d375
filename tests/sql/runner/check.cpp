// Running one record (see check.h).
#include "runner/check.h"

#include <algorithm>
#include <cstdio>

namespace sql_runner {

namespace {

// Each row is put on its own indented line, beginning with a newline, so that the list hangs below
// the "expected:" or "actual:" label. An empty list becomes " (no rows)", so a missing result
// still shows in the report.
std::string lines(const std::vector<std::string>& rows) {
    std::string out;
    for (const std::string& row : rows)
        out += "\n    " + row;
    return out.empty() ? " (no rows)" : out;
}

} // namespace

// Every mismatch has to come through here: run() decides whether its record passed by comparing
// failures_ before and after.
void Checker::fail(int line, const std::string& what, const std::string& expected,
                   const std::string& actual) {
    ++failures_;
    std::fprintf(stderr, "%s:%d: %s\n", file_.c_str(), line, what.c_str());
    if (!expected.empty() || !actual.empty())
        std::fprintf(stderr, "  expected: %s\n  actual:   %s\n", expected.c_str(), actual.c_str());
}

// The road's own reason wins; the record's skip_roads list is searched only when cannot_run gives
// null. A skipped record does not count as a failure.
bool Checker::skipped(const vrex_test::SqlRecord& r) const {
    const char* reason = road_.cannot_run(r);
    if (reason == nullptr &&
        std::find(r.skip_roads.begin(), r.skip_roads.end(), road_.name()) != r.skip_roads.end())
        reason = r.skip_reason.c_str();
    if (reason == nullptr)
        return false;
    std::printf("%s:%d: skipped on the %s road: %s\n", file_.c_str(), r.line, road_.name(), reason);
    std::fflush(stdout); // in order with the failures on standard error
    return true;
}

void Checker::execute(const vrex_test::SqlRecord& r, const vrex_test::SqlRun& run, std::string* outcome,
                      std::vector<std::string>* rows) {
    *outcome = "success";
    rows->clear();
    // The refusal is already in *outcome, and run() decides whether it was the expected one.
    if (!road_.execute(r, run, outcome))
        return;
    if (r.has_count) {
        long count = road_.row_count();
        if (count != r.count)
            fail(run.line, "row count differs", std::to_string(r.count), std::to_string(count));
    }
    if (road_.types().empty())
        return;
    if (r.titles) {
        std::string titles;
        for (const std::string& t : road_.titles())
            titles += (titles.empty() ? "" : "|") + t;
        rows->push_back(titles);
    }
    // Every row is fetched, also for a statement that only has to succeed, so a failure while
    // rows are produced is never missed.
    std::string row;
    int got;
    while ((got = road_.fetch(&row, outcome)) == 1)
        rows->push_back(row);
    // Only a clean end of the rows resets the outcome. After a failed fetch the refusal stays in
    // *outcome, and the rows read before it stay in *rows.
    if (got == 0)
        *outcome = "success";
}

bool Checker::run(const vrex_test::SqlRecord& r) {
    int before = failures_;
    bool expect_error = r.kind == vrex_test::SqlRecordKind::StatementError;
    // The road words the expected refusal itself, so it can be compared as plain text with the
    // failures it reports.
    std::string expected = expect_error ? road_.refusal(r.status, r.sqlstate, r.info) : "success";
    std::string actual;
    // An expected error may already come at prepare. If its text matches, the record passes
    // without any run being executed; otherwise each run has to end in that refusal.
    if (!road_.prepare(r, &actual)) {
        if (actual != expected)
            fail(r.line, "prepare: outcome differs", expected, actual);
        return failures_ == before;
    }
    if (r.kind == vrex_test::SqlRecordKind::Describe) {
        std::vector<std::string> columns = road_.describe();
        if (columns != r.runs[0].rows)
            fail(r.runs[0].line, "result columns differ", lines(r.runs[0].rows), lines(columns));
        road_.drop();
        return failures_ == before;
    }
    if (r.kind == vrex_test::SqlRecordKind::Query) {
        std::string types = road_.types();
        if (types != r.types)
            fail(r.line, "result column types differ", r.types, types);
    }
    // The statement is prepared once and executed for each run; close() ends one execution before
    // the next, and drop() comes after the last.
    for (const vrex_test::SqlRun& run : r.runs) {
        std::vector<std::string> rows;
        execute(r, run, &actual, &rows);
        if (actual != expected) {
            fail(run.line, "execute: outcome differs", expected, actual);
        } else if (r.kind == vrex_test::SqlRecordKind::Query) {
            std::vector<std::string> want = run.rows;
            if (r.rowsort) {
                // Titles stay on top; only the rows are put in order.
                size_t from = r.titles && !rows.empty() ? 1 : 0;
                // Skipping the title only when there is a first row keeps begin() + 1 from passing
                // end().
                std::sort(rows.begin() + static_cast<long>(from), rows.end());
                std::sort(want.begin() + static_cast<long>(r.titles && !want.empty() ? 1 : 0), want.end());
            }
            if (rows != want)
                fail(run.line, "rows differ", lines(want), lines(rows));
        }
        road_.close();
    }
    road_.drop();
    return failures_ == before;
}

} // namespace sql_runner
