// The checks of the random writes (see writes.h).
#include <algorithm>
#include <cstdio>

#include "random/checks.h"
#include "random/writes.h"
#include "support/sql_case_file.h"

namespace sql_random {

namespace {

// The columns the sets are compared by (the record number apart: SQLite has none of its own).
const std::map<std::string, std::string>& set_columns() {
    // These names are also the keys of keyed_reads(), and compare() looks a table up in both with
    // at(), which throws for a missing one. ordno is left out because compare() checks it through
    // orders and lines.
    static const std::map<std::string, std::string> all = {
        {"customers", "cust_no, name, city, since, rating, credit"},
        {"products", "prod_no, descr, price, stock, weight"},
        {"orders", "order_no, cust_no, order_date, amount, status"},
        {"lines", "order_no, line_no, prod_no, qty"},
    };
    return all;
}

// Reads by key and along chains, each with values the fixture and the writes use.
const std::map<std::string, std::vector<std::string>>& keyed_reads() {
    // Each text is put behind WHERE for both sides, so it must mean the same in both dialects.
    // 'Oslo' and 'oslo' stand side by side to show whether case counts in a comparison.
    static const std::map<std::string, std::vector<std::string>> all = {
        {"customers", {"cust_no = 'C03'", "cust_no = 'C11'", "city = 'Oslo'", "city = 'oslo'"}},
        {"products", {"prod_no = 'P2'", "prod_no = 'P9'"}},
        {"orders", {"cust_no = 'C01'", "cust_no = 'C04'", "order_no = 1005", "order_no = 1013"}},
        {"lines", {"order_no = 1005", "order_no = 1009", "prod_no = 'P1'", "prod_no = 'P6'"}},
    };
    return all;
}

// Of 31 rows, 30 are shown, followed by the total. Each row begins with a line break, so the list
// starts below its label.
std::string shown_rows(const std::vector<std::string>& rows) {
    std::string out;
    for (size_t i = 0; i < rows.size() && i < 30; ++i)
        out += "\n    " + rows[i];
    if (rows.size() > 30)
        out += "\n    ... (" + std::to_string(rows.size()) + " rows)";
    return out.empty() ? "(no rows)" : out;
}

// Without ORDER BY the two sides may deliver rows in different orders. Sorting removes that but
// keeps duplicates, so a row that is there once too often still shows. The copy leaves the
// caller's rows as they were.
std::vector<std::string> sorted(std::vector<std::string> rows) {
    std::sort(rows.begin(), rows.end());
    return rows;
}

} // namespace

void WriteChecks::differ(const std::string& check, const std::string& what, const std::string& expected,
                         const std::string& actual) {
    // Counted before the limit is tested: with a limit of 20 the 21st difference is not printed
    // but still counts in the total.
    ++differences_[check];
    if (++reported_ > report_limit_)
        return;
    std::fprintf(stderr, "seed %u write %d: %s differs\n%s\n  expected: %s\n  actual:   %s\n\n", seed_,
                 index_, check.c_str(), what.c_str(), expected.c_str(), actual.c_str());
}

void WriteChecks::compare_query(const std::string& engine_sql, const std::string& oracle_sql,
                                const std::string& after) {
    // The engine reads first because its column types say how the oracle must write its values. A
    // refused read is itself a difference, as these queries are expected to work.
    Outcome e = run_on(engine_, engine_sql, false, "", {});
    std::vector<std::string> rows;
    std::string error;
    if (!e.ok) {
        differ("read back", "  after: " + after + "\n  read: " + engine_sql, "rows", "refused: " + e.failure);
        return;
    }
    if (!oracle_.query(oracle_sql, e.types, &rows, &error)) {
        differ("read back (oracle)", "  after: " + after + "\n  read: " + oracle_sql, "rows", error);
        return;
    }
    if (sorted(rows) != sorted(e.rows))
        differ("read back", "  after: " + after + "\n  read: " + engine_sql, shown_rows(sorted(rows)),
               shown_rows(sorted(e.rows)));
}

void WriteChecks::compare(const std::string& table, const std::string& after) {
    const std::string& cols = set_columns().at(table);
    std::string whole = "SELECT " + cols + " FROM " + table;
    compare_query(whole, whole, after);
    // The same rows are read again by key or chain, which can go wrong where reading the whole set
    // does not.
    for (const std::string& where : keyed_reads().at(table))
        compare_query(whole + " WHERE " + where, whole + " WHERE " + where, after);
    // ordno is expected to hold each order number found in orders or lines once, which is what
    // UNION gives: an order with three lines counts once. The oracle's own ordno table is not used
    // here.
    if (table == "orders" || table == "lines")
        compare_query("SELECT order_no FROM ordno",
                      "SELECT order_no FROM orders UNION SELECT order_no FROM lines", after);
}

std::vector<std::string> WriteChecks::snapshot() {
    std::vector<std::string> all;
    for (const auto& [table, cols] : set_columns()) {
        // ROWID is included, so a row that came back under another record number makes two
        // snapshots differ. A refused read becomes a line of the snapshot instead of being lost.
        Outcome o = run_on(engine_, "SELECT ROWID, " + cols + " FROM " + table, false, "", {});
        all.push_back(table + (o.ok ? "" : " refused: " + o.failure));
        for (const std::string& row : sorted(o.rows))
            all.push_back(table + "|" + row);
    }
    return all;
}

bool WriteChecks::write(const WriteStatement& s, const std::vector<Literal>& literals) {
    // Some values go as parameters of their own type.
    std::vector<LiteralUse> uses(literals.size());
    // About one in three bindable literals becomes a parameter. The use belongs to the literal, so
    // one that stands twice is drawn twice, and a single hit binds it in both places.
    for (int i : literals_in(s.text.engine))
        if (!literals[i].binds.empty() && rng_() % 3 == 0)
            uses[i] = LiteralUse{LiteralUse::Param, literals[i].binds[0].first, literals[i].binds[0].second};
    std::string types;
    std::vector<std::string> values;
    std::string text = render_engine(s.text.engine, literals, uses, &types, &values);
    // Without uses every literal is written inline, so SQLite gets the same values that the engine
    // may get as parameters.
    std::string oracle_text = render_oracle(s.text.oracle, literals, {});
    if (print_)
        std::printf("w%d: %s%s%s\n", index_, text.c_str(), values.empty() ? "" : "  params ", types.c_str()),
            std::fflush(stdout);
    ++statements_;
    vrex_test::SqlRecord r;
    r.kind = vrex_test::SqlRecordKind::StatementOk;
    r.text = text;
    vrex_test::SqlRun run;
    run.has_params = !values.empty();
    run.param_types = types;
    run.params = values;
    std::string failure;
    bool engine_ok = engine_.prepare(r, &failure) && engine_.execute(r, run, &failure);
    // The count is taken while the statement is still open. The -1 of a refused statement is never
    // compared.
    long engine_count = engine_ok ? engine_.row_count() : -1;
    if (engine_ok)
        engine_.close();
    // Dropped on every path, since the comparisons below run their own statements on the same
    // road.
    engine_.drop();

    std::string oracle_error;
    long oracle_count = 0;
    bool oracle_ok;
    if (s.kind == WriteStatement::Write) {
        long ignored = 0;
        // The savepoint stmt nests inside tx when a transaction is open, so undoing one statement
        // leaves the earlier ones of the transaction in place.
        oracle_.exec("SAVEPOINT stmt", &ignored, &oracle_error);
        oracle_ok = oracle_.exec(oracle_text, &oracle_count, &oracle_error);
        // A refused statement changes nothing.
        std::string scratch;
        // ROLLBACK TO undoes the changes but keeps the savepoint open, so RELEASE must follow. The
        // separate scratch keeps the refusal's reason in oracle_error for the messages below.
        oracle_.exec(oracle_ok ? "RELEASE stmt" : "ROLLBACK TO stmt; RELEASE stmt", &ignored, &scratch);
    } else {
        // Indexed by s.kind, so the entries must stay in the order of its values.
        static const char* const kTx[] = {"", "SAVEPOINT tx", "RELEASE tx", "ROLLBACK TO tx; RELEASE tx"};
        oracle_ok = oracle_.exec(kTx[s.kind], &oracle_count, &oracle_error);
        // exec() reports the count of an earlier write for these statements, so the engine's own
        // count takes its place.
        oracle_count = engine_count;
    }
    std::string what =
        "  engine: " + text + (values.empty() ? "" : "\n  params: " + types) + "\n  oracle: " + oracle_text;
    if (engine_ok != oracle_ok) {
        differ(engine_ok ? "write (the engine took what the rules refuse)" : "write (the engine refused)",
               what, oracle_ok ? "done" : "refused: " + oracle_error,
               engine_ok ? "done" : "refused: " + failure);
        // After a write the step goes on with the next statement. After a transaction statement
        // that only one side took, the two are no longer in the same transaction and the rest of
        // the step would compare nothing useful.
        return s.kind == WriteStatement::Write;
    }
    if (!engine_ok) {
        // Both refused: by the rule the oracle names.
        ++explained_["refused by both: " + oracle_error];
    } else if (s.kind == WriteStatement::Write && engine_count != oracle_count) {
        differ("row count", what, std::to_string(oracle_count), std::to_string(engine_count));
    }
    // The touched sets are read back after a refusal by both sides too, which shows whether the
    // refused statement left a change behind.
    for (const std::string& t : s.touched)
        compare(t, text);
    return true;
}

void WriteChecks::run(int index) {
    index_ = index;
    // The draws depend on seed and index alone, not on how many the earlier steps made: seed 2,
    // step 5 starts from 62674 + 5 = 62679.
    rng_.seed(seed_ * 31337u + static_cast<unsigned>(index));
    WriteStep step = generator_.make(seed_, index);
    std::vector<std::string> before;
    for (const WriteStatement& s : step.statements) {
        // Taken before BEGIN WORK runs, so that it holds the state a rollback must bring back.
        if (s.kind == WriteStatement::Begin)
            before = snapshot();
        if (!write(s, step.literals))
            return;
        if (s.kind == WriteStatement::Rollback) {
            // A rollback leaves every set exactly as it was, record numbers included.
            std::vector<std::string> after = snapshot();
            if (after != before)
                differ("rollback", "  the sets before BEGIN WORK and after ROLLBACK WORK", shown_rows(before),
                       shown_rows(after));
        }
        // At the end of a transaction every set is compared with the oracle, not only the touched
        // ones. After a rollback this also checks that SQLite went back to the same rows.
        if (s.kind == WriteStatement::Commit || s.kind == WriteStatement::Rollback)
            for (const auto& [table, cols] : set_columns())
                compare(table, s.text.engine);
    }
}

} // namespace sql_random
