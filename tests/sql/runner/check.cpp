// Running one record (see check.h).
#include "runner/check.h"

#include <algorithm>
#include <cstdio>

#include "engine/util/qstatus.h"
#include "engine/vrex.h"
#include "runner/values.h"

namespace sql_runner {

namespace {

std::string outcome(int status, const std::string& info) {
    return status == 0 ? "success" : vrex_test::sql_status_name(status) + " " + info;
}

std::string lines(const std::vector<std::string>& rows) {
    std::string out;
    for (const std::string& row : rows)
        out += "\n    " + row;
    return out.empty() ? " (no rows)" : out;
}

// One line per result column: name|type letter|length|precision|scale|updatable|owner.table
// ("-" without a table); a column that cannot be described gives its status and info instead.
std::vector<std::string> describe_columns(int hdl) {
    std::vector<std::string> out;
    int n = vrex_num_result_columns(hdl);
    for (int i = 0; i < n; ++i) {
        ResultColumnDesc d;
        if (vrex_result_column(hdl, i, &d) != 0) {
            out.push_back(outcome(q_status, q_info));
            continue;
        }
        std::string table =
            d.table != nullptr ? std::string(d.owner != nullptr ? d.owner : "") + "." + d.table : "-";
        out.push_back(std::string(d.name != nullptr ? d.name : "(null)") + "|" + type_letter(d.type) + "|" +
                      std::to_string(d.length) + "|" + std::to_string(d.precision) + "|" +
                      std::to_string(d.scale) + "|" + std::to_string(d.updatable) + "|" + table);
    }
    return out;
}

} // namespace

void Checker::fail(int line, const std::string& what, const std::string& expected,
                   const std::string& actual) {
    ++failures_;
    std::fprintf(stderr, "%s:%d: %s\n", file_.c_str(), line, what.c_str());
    if (!expected.empty() || !actual.empty())
        std::fprintf(stderr, "  expected: %s\n  actual:   %s\n", expected.c_str(), actual.c_str());
}

bool Checker::check_types(int hdl, const vrex_test::SqlRecord& r) {
    int n = vrex_num_result_columns(hdl);
    std::string actual;
    for (int i = 0; i < n; ++i) {
        ResultColumnDesc d;
        actual += vrex_result_column(hdl, i, &d) == 0 ? type_letter(d.type) : '!';
    }
    if (actual == r.types)
        return true;
    fail(r.line, "result column types differ", r.types, actual);
    return false;
}

void Checker::execute(int hdl, const vrex_test::SqlRecord& r, const vrex_test::SqlRun& run, int* status,
                      std::string* info, std::vector<std::string>* rows) {
    *status = 0;
    info->clear();
    rows->clear();
    ParamValues params;
    std::string error;
    if (run.has_params && !params.set(run.param_types, run.params, &error)) {
        *status = -1;
        *info = error;
        return;
    }
    if (vrex_execute(hdl, run.has_params ? params.list() : nullptr) != 0) {
        *status = q_status;
        *info = q_info;
        return;
    }
    if (r.has_count) {
        int count = vrex_num_rows(hdl);
        if (count != r.count)
            fail(run.line, "vrex_num_rows differs", std::to_string(r.count), std::to_string(count));
    }
    int n = vrex_num_result_columns(hdl);
    if (n <= 0)
        return;
    if (r.titles) {
        std::string titles;
        for (int i = 0; i < n; ++i) {
            ResultColumnDesc d;
            vrex_result_column(hdl, i, &d);
            titles += (i > 0 ? "|" : "") + std::string(d.name != nullptr ? d.name : "(null)");
        }
        rows->push_back(titles);
    }
    // Every row is fetched, also for a statement that only has to succeed, so a failure while
    // rows are produced is never missed.
    while (vrex_fetch(hdl) == 0) {
        std::string row;
        for (int i = 0; i < n; ++i) {
            ResultValue v;
            row += i > 0 ? "|" : "";
            row += vrex_get_result(hdl, i, &v) == 0 ? value_text(v) : "(get_result failed)";
        }
        rows->push_back(row);
    }
    if (q_status != Q_NOTFOUND) {
        *status = q_status;
        *info = q_info;
    }
}

bool Checker::run(const vrex_test::SqlRecord& r) {
    int before = failures_;
    bool expect_error = r.kind == vrex_test::SqlRecordKind::StatementError;
    std::string expected = expect_error ? outcome(r.status, r.info) : "success";
    int hdl = -1, num_params = 0;
    if (vrex_prepare(r.text.c_str(), &hdl, &num_params) != 0) {
        std::string actual = outcome(q_status, q_info);
        if (actual != expected)
            fail(r.line, "prepare: outcome differs", expected, actual);
        return failures_ == before;
    }
    if (r.kind == vrex_test::SqlRecordKind::Describe) {
        std::vector<std::string> columns = describe_columns(hdl);
        if (columns != r.runs[0].rows)
            fail(r.runs[0].line, "result columns differ", lines(r.runs[0].rows), lines(columns));
        vrex_drop_stmt(hdl);
        return failures_ == before;
    }
    if (r.kind == vrex_test::SqlRecordKind::Query)
        check_types(hdl, r);
    for (const vrex_test::SqlRun& run : r.runs) {
        int status = 0;
        std::string info;
        std::vector<std::string> rows;
        execute(hdl, r, run, &status, &info, &rows);
        std::string actual = outcome(status, info);
        if (actual != expected) {
            fail(run.line, "execute: outcome differs", expected, actual);
        } else if (r.kind == vrex_test::SqlRecordKind::Query) {
            std::vector<std::string> want = run.rows;
            if (r.rowsort) {
                // Titles stay on top; only the rows are put in order.
                size_t from = r.titles && !rows.empty() ? 1 : 0;
                std::sort(rows.begin() + static_cast<long>(from), rows.end());
                std::sort(want.begin() + static_cast<long>(r.titles && !want.empty() ? 1 : 0), want.end());
            }
            if (rows != want)
                fail(run.line, "rows differ", lines(want), lines(rows));
        }
        vrex_close_stmt(hdl);
    }
    vrex_drop_stmt(hdl);
    return failures_ == before;
}

} // namespace sql_runner
