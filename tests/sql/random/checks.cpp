// The checks of one generated statement (see checks.h).
#include "random/checks.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "support/sql_case_file.h"

namespace sql_random {

namespace {

std::string shown(const Outcome& o) {
    if (!o.ok)
        return "refused: " + o.failure;
    std::string out;
    const size_t most = 40;
    for (size_t i = 0; i < o.rows.size() && i < most; ++i)
        out += "\n    " + o.rows[i];
    if (o.rows.size() > most)
        out += "\n    ... (" + std::to_string(o.rows.size()) + " rows)";
    return out.empty() ? "(no rows)" : out;
}

// A row with a negative zero written as zero: a sum that starts from zero (SQLite's) loses the
// sign that one built from its first value keeps, and both are the same number.
std::string plain_zero(const std::string& row) {
    std::string out;
    for (const std::string& v : vrex_test::split_values(row))
        out += (out.empty() ? "" : "|") + (v == "-0" ? std::string("0") : v);
    return out;
}

// Both succeeded with the same rows: in the same order when ordered, else as multisets.
bool alike(const Outcome& a, const Outcome& b, bool ordered) {
    if (!a.ok || !b.ok)
        return false;
    std::vector<std::string> x, y;
    for (const std::string& row : a.rows)
        x.push_back(plain_zero(row));
    for (const std::string& row : b.rows)
        y.push_back(plain_zero(row));
    if (ordered)
        return x == y;
    std::sort(x.begin(), x.end());
    std::sort(y.begin(), y.end());
    return x == y;
}

std::string params_text(const std::string& types, const std::vector<std::string>& values) {
    std::string out;
    for (size_t i = 0; i < values.size(); ++i)
        out += (i > 0 ? " " : "") + std::string(1, types[i]) + ":" + values[i];
    return out;
}

// Whether a value the literal form computes stands in a column that the form with parameters was
// prepared as INTEGER and is no whole number within the integer range. A parameter bound with
// another type than it was described with (a double where its partner made it INTEGER) computes
// such a value, and the engine refuses it with Q_OVERFLOW (SQLSTATE 22003) rather than deliver
// another type than described; the literal form computes the same values, in its own types.
bool fits_integer(const std::string& written) {
    char* end = nullptr;
    double x = std::strtod(written.c_str(), &end);
    return *end == '\0' && std::trunc(x) == x && x >= -2147483648.0 && x <= 2147483647.0;
}

bool misfits_integer(const Outcome& literal_form, const std::string& prepared) {
    for (const std::string& row : literal_form.rows) {
        std::vector<std::string> v = vrex_test::split_values(row);
        for (size_t i = 0; i < v.size() && i < prepared.size() && i < literal_form.types.size(); ++i)
            if (prepared[i] == 'I' && literal_form.types[i] != 'I' && v[i] != "NULL" && !fits_integer(v[i]))
                return true;
    }
    return false;
}

// The oracle and the engine both refused an integer result beyond 32 bits: the same answer.
bool both_overflow(const Outcome& oracle, const Outcome& engine) {
    return !oracle.ok && oracle.failure.find(kIntegerOverflow) != std::string::npos && !engine.ok &&
           engine.failure.find("Q_OVERFLOW") != std::string::npos;
}

// The oracle and the engine both refused a date text without its year beside a date.
bool both_no_year(const Outcome& oracle, const Outcome& engine) {
    return !oracle.ok && oracle.failure.find(kNoYear) != std::string::npos && !engine.ok &&
           engine.failure.find("type clash") != std::string::npos;
}

// The statement restricted further by a condition.
std::string restricted(const Statement& s, const std::string& condition) {
    const std::string& w = s.where.engine;
    return "SELECT " + s.select.engine + " FROM " + s.from.engine + " WHERE " +
           (w.empty() ? condition : "(" + w + ") AND " + condition);
}

} // namespace

Outcome run_on(sql_runner::Road& road, const std::string& text, bool has_params, const std::string& types,
               const std::vector<std::string>& values) {
    Outcome o;
    vrex_test::SqlRecord r;
    r.kind = vrex_test::SqlRecordKind::Query;
    r.text = text;
    vrex_test::SqlRun run;
    run.has_params = has_params;
    run.param_types = types;
    run.params = values;
    if (!road.prepare(r, &o.failure))
        return o;
    o.types = road.types();
    o.titles = road.titles();
    if (road.execute(r, run, &o.failure)) {
        std::string row;
        int got;
        while ((got = road.fetch(&row, &o.failure)) == 1)
            o.rows.push_back(row);
        o.ok = got == 0;
        road.close();
    }
    road.drop();
    return o;
}

Outcome Checks::engine(const std::string& text, bool has_params, const std::string& types,
                       const std::vector<std::string>& values) {
    ++executions_;
    return run_on(engine_, text, has_params, types, values);
}

void Checks::differ(const std::string& check, const std::string& what, const std::string& expected,
                    const std::string& actual) {
    ++differences_[check];
    if (++reported_ > report_limit_)
        return;
    std::fprintf(stderr, "seed %u statement %d (%s): %s differs\n%s\n  expected: %s\n  actual:   %s\n\n",
                 seed_, index_, shape_.c_str(), check.c_str(), what.c_str(), expected.c_str(),
                 actual.c_str());
}

void Checks::run(int index) {
    index_ = index;
    Statement s = generator_.make(seed_, index);
    shape_ = s.shape;
    rng_.seed(seed_ * 7777u + static_cast<unsigned>(index));
    std::string text = render_engine(s.text.engine, s.literals, {}, nullptr, nullptr);
    if (print_)
        std::printf("%d: %s\n", index, text.c_str()), std::fflush(stdout); // before a panic ends the process
    Outcome e = engine(text);
    if (s.oracle)
        against_oracle(s, e);
    if (odbc_ != nullptr)
        on_odbc("odbc", text, false, "", {}, e, s.ordered);
    if (!e.ok)
        return;
    with_params(s, e);
    if (s.oracle)
        with_null(s);
    if (s.splittable) {
        split(s, e);
        split_totals(s);
    }
}

void Checks::against_oracle(const Statement& s, const Outcome& e) {
    std::string text = render_engine(s.text.engine, s.literals, {}, nullptr, nullptr);
    std::string oracle_text = render_oracle(s.text.oracle, s.literals, {});
    Outcome o;
    o.ok = oracle_.query(oracle_text, e.types, &o.rows, &o.failure);
    if (both_overflow(o, e)) {
        ++explained_["an integer result beyond 32 bits refused"];
        return;
    }
    if (both_no_year(o, e)) {
        ++explained_["a date text without its year beside a date refused"];
        return;
    }
    if (!o.ok) {
        differ("oracle refuses", "  engine: " + text + "\n  oracle: " + oracle_text, "rows", shown(o));
        return;
    }
    // An integer result beyond 32 bits: SQLite computes it in 64 bits, the engine's integers
    // have 32 (a refusal of the statement is the answer to it).
    bool beyond = false;
    for (const std::string& row : o.rows) {
        std::vector<std::string> v = vrex_test::split_values(row);
        for (size_t i = 0; i < v.size() && i < e.types.size(); ++i) {
            long long n = e.types[i] == 'I' && v[i] != "NULL" ? std::atoll(v[i].c_str()) : 0;
            beyond = beyond || n > 2147483647LL || n < -2147483648LL;
        }
    }
    if (beyond && !e.ok) {
        ++explained_["an integer result beyond 32 bits refused"];
        return;
    }
    if (!alike(o, e, s.ordered))
        differ(beyond ? "oracle (an integer result beyond 32 bits)" : "oracle",
               "  engine: " + text + "\n  oracle: " + oracle_text, shown(o), shown(e));
}

void Checks::with_params(const Statement& s, const Outcome& e) {
    std::vector<int> bindable;
    for (int i : literals_in(s.text.engine))
        if (!s.literals[i].binds.empty())
            bindable.push_back(i);
    if (bindable.empty())
        return;
    std::vector<LiteralUse> uses(s.literals.size());
    bool any = false;
    for (int i : bindable) {
        if (rng_() % 2 == 0)
            continue;
        const auto& forms = s.literals[i].binds;
        const auto& form = forms[rng_() % forms.size()];
        uses[i] = LiteralUse{LiteralUse::Param, form.first, form.second};
        any = true;
    }
    if (!any) {
        int i = bindable[rng_() % bindable.size()];
        uses[i] = LiteralUse{LiteralUse::Param, s.literals[i].binds[0].first, s.literals[i].binds[0].second};
    }
    std::string types;
    std::vector<std::string> values;
    std::string text = render_engine(s.text.engine, s.literals, uses, &types, &values);
    Outcome p = engine(text, true, types, values);
    // Prepared as the form with parameters describes it; a refusal for the prepare itself is no
    // value that fails to fit.
    bool misfit = !p.types.empty() && misfits_integer(e, p.types);
    bool overflow = !p.ok && p.failure.find("Q_OVERFLOW") != std::string::npos;
    // Whether a value bound in arithmetic itself fits no INTEGER (a fraction, or a whole number
    // beyond the range), or fits one and became a fraction through arithmetic in doubles that the
    // prepared description has in integers (a division, an average): a parameter computes in the
    // type it was bound with, and only the result is held to the description. Both are refused
    // alike; they are counted apart.
    bool bound_misfit = false;
    for (size_t i = 0; i < uses.size(); ++i)
        bound_misfit = bound_misfit || (uses[i].kind == LiteralUse::Param && s.literals[i].arithmetic &&
                                        !fits_integer(uses[i].value));
    if (misfit && overflow) {
        ++explained_[bound_misfit
                         ? "a parameter value that does not fit the INTEGER it was described as (22003)"
                         : "a double parameter that fits an INTEGER, computed in doubles to a fraction "
                           "its INTEGER column does not hold (22003)"];
    } else if (misfit || !alike(p, e, s.ordered)) {
        differ(misfit ? "params (a value that does not fit its prepared INTEGER column, not refused)"
                      : "params",
               "  engine: " + text + "\n  params: " + params_text(types, values) +
                   "\n  literal form: " + render_engine(s.text.engine, s.literals, {}, nullptr, nullptr) +
                   "\n  prepared types: " + p.types + ", literal form's: " + e.types,
               misfit ? "refused with Q_OVERFLOW" : shown(e), shown(p));
    }
    // Drawn with or without the ODBC road, so that --no-odbc makes the same parameters.
    bool via_odbc = rng_() % 2 == 0;
    if (odbc_ != nullptr && via_odbc)
        on_odbc("odbc params", text, true, types, values, p, s.ordered);
}

void Checks::with_null(const Statement& s) {
    std::vector<int> nullable;
    for (int i : literals_in(s.text.engine))
        if (!s.literals[i].null_letters.empty())
            nullable.push_back(i);
    if (nullable.empty())
        return;
    int i = nullable[rng_() % nullable.size()];
    const std::string& letters = s.literals[i].null_letters;
    std::vector<LiteralUse> uses(s.literals.size());
    uses[i] = LiteralUse{LiteralUse::NullParam, letters[rng_() % letters.size()], ""};
    std::string types;
    std::vector<std::string> values;
    std::string text = render_engine(s.text.engine, s.literals, uses, &types, &values);
    std::string oracle_text = render_oracle(s.text.oracle, s.literals, uses);
    Outcome n = engine(text, true, types, values);
    if (!n.ok && s.literals[i].clash_letters.find(uses[i].letter) != std::string::npos &&
        n.failure.find("type clash") != std::string::npos) {
        ++explained_["a NULL parameter of a type the type rules refuse against a string"];
        return;
    }
    Outcome o;
    o.ok = oracle_.query(oracle_text, n.types, &o.rows, &o.failure);
    if (both_overflow(o, n)) {
        ++explained_["an integer result beyond 32 bits refused"];
        return;
    }
    if (!alike(o, n, s.ordered)) {
        // The kinds a known fault gives, named so that the summary counts them apart.
        char letter = uses[i].letter;
        char kind = s.literals[i].kind;
        bool textual = letter == 'T' || letter == 'C',
             dated = letter == 'D' || letter == 'H' || letter == 'S';
        std::string check = "null param";
        if (n.ok && kind == 'N' && textual)
            check += " (a NULL text parameter beside a number counts as 0)";
        else if (n.ok && kind == 'N' && dated)
            check += " (a NULL date or time parameter beside a number counts as 0)";
        else if (n.ok && kind == 'D' && textual)
            check += " (a NULL text parameter beside a date counts as 0)";
        differ(check,
               "  engine: " + text + "\n  params: " + params_text(types, values) +
                   "\n  oracle: " + oracle_text,
               shown(o), shown(n));
    }
    bool via_odbc = rng_() % 2 == 0;
    if (odbc_ != nullptr && n.ok && via_odbc)
        on_odbc("odbc null param", text, true, types, values, n, s.ordered);
}

void Checks::split(const Statement& s, const Outcome& e) {
    std::string p = render_engine(s.p.engine, s.literals, {}, nullptr, nullptr);
    std::string u = render_engine(s.p_unknown.engine, s.literals, {}, nullptr, nullptr);
    const std::string parts[] = {restricted(s, p), restricted(s, "(NOT " + p + ")"), restricted(s, u)};
    Outcome together;
    together.ok = true;
    std::string texts;
    for (const std::string& part : parts) {
        std::string t = render_engine(part, s.literals, {}, nullptr, nullptr);
        Outcome o = engine(t);
        texts += "\n  part: " + t;
        if (!o.ok) {
            together = o;
            break;
        }
        together.rows.insert(together.rows.end(), o.rows.begin(), o.rows.end());
    }
    if (!alike(together, e, false))
        differ("split", "  whole: " + render_engine(s.text.engine, s.literals, {}, nullptr, nullptr) + texts,
               shown(e), shown(together));
}

void Checks::split_totals(const Statement& s) {
    std::string p = render_engine(s.p.engine, s.literals, {}, nullptr, nullptr);
    std::string u = render_engine(s.p_unknown.engine, s.literals, {}, nullptr, nullptr);
    std::string m = s.measure.engine;
    Statement t = s;
    t.select.engine = "COUNT(*), SUM(" + m + "), MIN(" + m + "), MAX(" + m + ")";
    std::string whole = "SELECT " + t.select.engine + " FROM " + s.from.engine +
                        (s.where.engine.empty() ? "" : " WHERE " + s.where.engine);
    whole = render_engine(whole, s.literals, {}, nullptr, nullptr);
    Outcome w = engine(whole);
    const std::string parts[] = {restricted(t, p), restricted(t, "(NOT " + p + ")"), restricted(t, u)};
    // Counts add up; sums add up over the parts that have rows and a sum; MIN and MAX are those of
    // the parts' that are not NULL.
    long count = 0;
    double sum = 0, lo = 0, hi = 0;
    bool any_sum = false, any_value = false, failed = false;
    std::string texts, got;
    for (const std::string& text : parts) {
        std::string rendered = render_engine(text, s.literals, {}, nullptr, nullptr);
        texts += "\n  part: " + rendered;
        Outcome o = engine(rendered);
        if (!o.ok || o.rows.size() != 1) {
            failed = true;
            got = shown(o);
            break;
        }
        std::vector<std::string> v = vrex_test::split_values(o.rows[0]);
        long c = std::atol(v[0].c_str());
        count += c;
        if (c > 0 && v[1] != "NULL") {
            sum += std::strtod(v[1].c_str(), nullptr);
            any_sum = true;
        }
        if (v[2] != "NULL") {
            double a = std::strtod(v[2].c_str(), nullptr), b = std::strtod(v[3].c_str(), nullptr);
            lo = any_value ? std::min(lo, a) : a;
            hi = any_value ? std::max(hi, b) : b;
            any_value = true;
        }
    }
    bool same = !failed && w.ok && w.rows.size() == 1;
    if (same) {
        std::vector<std::string> v = vrex_test::split_values(w.rows[0]);
        auto near = [](const std::string& text, double want) {
            double got_value = std::strtod(text.c_str(), nullptr);
            return std::fabs(got_value - want) <= 1e-9 * std::max(1.0, std::fabs(want));
        };
        same = std::atol(v[0].c_str()) == count &&
               (any_sum ? near(v[1], sum) : v[1] == (count == 0 ? "0" : "NULL")) &&
               (any_value ? near(v[2], lo) && near(v[3], hi) : v[2] == "NULL" && v[3] == "NULL");
        char buf[160];
        std::snprintf(buf, sizeof buf, "%ld|%.15g|%.15g|%.15g (count, sum, min, max of the parts)", count,
                      sum, lo, hi);
        if (!failed)
            got = buf;
    }
    if (!same)
        differ("split totals", "  whole: " + whole + texts, shown(w), got);
}

void Checks::on_odbc(const std::string& check, const std::string& text, bool has_params,
                     const std::string& types, const std::vector<std::string>& values, const Outcome& engine,
                     bool ordered) {
    ++executions_;
    Outcome o = run_on(*odbc_, text, has_params, types, values);
    // A refusal on both roads is the same answer; its texts differ by road.
    if (!engine.ok && !o.ok)
        return;
    if (!alike(engine, o, ordered))
        differ(check,
               "  statement: " + text + (has_params ? "\n  params: " + params_text(types, values) : ""),
               shown(engine), shown(o));
}

} // namespace sql_random
