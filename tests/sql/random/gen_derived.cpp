// The generator's statements over FROM subqueries (see generator.h): one to three levels of them,
// each level plain, DISTINCT or grouped with aggregates and HAVING, the innermost over base tables
// joined along their paths and with columns that are correlated subqueries. Each level reads the
// columns of the level below one to three times, in its select list, WHERE, GROUP BY, HAVING,
// aggregates and IF (SQLite's CASE); the outermost one may be ordered.
#include <algorithm>

#include "random/generator.h"

namespace sql_random {

namespace {

const char* const kOps[] = {"=", "<>", "<", "<=", ">", ">="};
// The titles of a FROM subquery's columns, in order.
const char* const kTitles[] = {"c1", "c2", "c3", "c4", "c5", "c6", "c7", "c8"};
constexpr int kMostColumns = 8;

} // namespace

const std::vector<Column>& Generator::columns_of(const Ref& r) {
    for (const Derived& d : derived_)
        if (d.name == r.table)
            return d.columns;
    return table(r.table).columns;
}

Generator::Expr Generator::reread(Kind kind) {
    return reread_of(column(kind, false), true);
}

Generator::Expr Generator::reread_of(Expr a, bool others) {
    // A column of the level below read one to three times in one expression (with others, beside
    // another column).
    Kind kind = a.kind == Kind::Real ? Kind::Dec : a.kind;
    if (a.sql.engine.empty() || kind == Kind::Date || chance(30))
        return a;
    if (kind == Kind::Text) {
        a.sql = "(" + a.sql + Sql{" & ", " || "} + a.sql + ")";
        return a;
    }
    Expr b = others ? column(kind, false) : a;
    int r = pick(4);
    if (r == 0)
        a.sql = "(" + a.sql + " + " + a.sql + ")";
    else if (r == 1)
        a.sql = "(" + a.sql + " - " + b.sql + " + " + a.sql + ")";
    else if (r == 2)
        a.sql = "(" + a.sql + " * 2 - " + a.sql + ")";
    else
        a.sql = "(" + a.sql + " + " + b.sql + " + " + a.sql + ")";
    a.nulls.insert(a.nulls.end(), b.nulls.begin(), b.nulls.end());
    return a;
}

Generator::Expr Generator::choice(Kind kind) {
    // IF(condition, a, b): a NULL condition chooses b, as SQLite's CASE does.
    Pred p = pred(1, false);
    no_parameters_without_column(p.sql);
    Expr a = chance(50) ? reread(kind) : expr(kind, 1);
    Expr b = chance(50) ? reread(kind) : expr(kind, 1);
    if (a.sql.engine.empty() || b.sql.engine.empty())
        return a.sql.engine.empty() ? b : a;
    one_parameter_of(a.sql, b.sql);
    Expr out = a;
    out.sql = Sql{"IF(" + p.sql.engine + ", " + a.sql.engine + ", " + b.sql.engine + ")",
                  "(CASE WHEN " + p.sql.oracle + " THEN " + a.sql.oracle + " ELSE " + b.sql.oracle + " END)"};
    out.nulls.insert(out.nulls.end(), b.nulls.begin(), b.nulls.end());
    return out;
}

Sql Generator::counted_lines(const Ref& r) {
    // A correlated subquery as a column: how many rows of a table on a path name this row.
    std::vector<const Edge*> next;
    for (const Edge& e : edges())
        if (e.a == r.table || e.b == r.table)
            next.push_back(&e);
    if (next.empty())
        return Sql{};
    const Edge& e = *next[static_cast<size_t>(pick(static_cast<int>(next.size())))];
    bool forward = e.a == r.table;
    std::string other = forward ? e.b : e.a;
    std::string mine = forward ? e.a_column : e.b_column;
    std::string theirs = forward ? e.b_column : e.a_column;
    std::string alias = "s" + std::to_string(++aliases_);
    return same("(SELECT COUNT(*) FROM " + other + " " + alias + " WHERE " + alias + "." + theirs + " = " +
                r.alias + "." + mine + ")");
}

Generator::Derived Generator::derived_query(int below, bool top, Sql* text) {
    // A FROM subquery sees no column of the queries around it.
    std::vector<Level> around;
    around.swap(levels_);
    std::string distinct_around = distinct_column_;
    distinct_column_.clear();
    levels_.push_back(Level{});
    From f;
    bool base = below == 0;
    if (base) {
        f = from(false, 2);
    } else {
        Sql inner;
        Derived d = derived_query(below - 1, false, &inner);
        Ref r{"d" + std::to_string(++aliases_), d.name, false};
        derived_.push_back(d);
        f.refs = {r};
        f.sql = "(" + inner + ") " + r.alias;
        levels_.back().refs = f.refs;
    }
    static const Kind ks[] = {Kind::Int, Kind::Text, Kind::Date, Kind::Dec};
    int mode = pick(10); // 0-3 grouped, 4-6 DISTINCT, 7-9 plain
    if (top && mode >= 7 && chance(50))
        mode = 0;
    std::vector<Sql> items, groups;
    Derived out;
    out.name = "derived" + std::to_string(derived_.size() + 1) + "_" + std::to_string(aliases_);
    auto add = [&](const Sql& sql, Kind kind) {
        if (static_cast<int>(items.size()) >= kMostColumns)
            return;
        items.push_back(sql);
        out.columns.push_back(Column{kTitles[out.columns.size()], kind == Kind::Real ? Kind::Dec : kind});
    };
    if (mode <= 3) {
        // GROUP BY names columns; the select list may read a key more than once. Now and then
        // there is no key: one row of aggregates over the level below, which may have no row.
        for (int i = 0, n = chance(15) ? 0 : 1 + pick(2); i < n; ++i) {
            Expr g = column(ks[pick(4)], false);
            if (g.sql.engine.empty() || std::any_of(groups.begin(), groups.end(),
                                                    [&](const Sql& x) { return x.engine == g.sql.engine; }))
                continue;
            groups.push_back(g.sql);
            Expr shown = chance(60) ? g : reread_of(g, false);
            add(shown.sql, shown.kind);
        }
        for (int i = 0, n = 1 + pick(3); i < n; ++i) {
            Kind k = Kind::Int;
            Sql a = chance(30) ? aggregate_choice(&k) : aggregate(&k);
            add(a, k);
        }
    } else {
        for (int i = 0, n = 1 + pick(4); i < n; ++i) {
            Kind k = ks[pick(4)];
            int r = pick(10);
            Expr e = r < 4 ? column(k, false) : r < 7 ? reread(k) : r < 8 ? choice(k) : expr(k, 1);
            if (e.sql.engine.empty())
                continue;
            no_parameters_without_column(e.sql);
            add(e.sql, e.kind);
        }
        if (base && chance(30)) {
            Sql c = counted_lines(f.refs[static_cast<size_t>(pick(static_cast<int>(f.refs.size())))]);
            if (!c.engine.empty())
                add(c, Kind::Int);
        }
    }
    if (items.empty()) {
        Expr c = column(Kind::Int, false);
        Sql one = c.sql.engine.empty() ? Sql{"COUNT(*)", "count(*)"} : c.sql;
        if (c.sql.engine.empty())
            mode = 0;
        add(one, Kind::Int);
    }
    std::vector<Sql> titled;
    for (size_t i = 0; i < items.size(); ++i)
        titled.push_back(items[i] + " AS " + kTitles[i]);
    bool distinct = mode >= 4 && mode <= 6;
    *text = (distinct ? "SELECT DISTINCT " : "SELECT ") + join(titled, ", ") + " FROM " + f.sql;
    std::vector<Sql> conditions = f.joins;
    if (chance(60)) {
        // A level may have no column of a kind: a condition of literals alone keeps them inline,
        // as a placeholder there has no partner to take its type from.
        Pred p = pred(base ? 2 : 1, base);
        no_parameters_without_column(p.sql);
        conditions.push_back(p.sql);
    }
    if (!conditions.empty())
        *text = *text + " WHERE " + join(conditions, " AND ");
    if (!groups.empty()) {
        *text = *text + " GROUP BY " + join(groups, ", ");
        if (chance(40)) {
            Kind k = Kind::Int;
            Sql a = aggregate(&k);
            *text = *text + " HAVING (" + a + " " + kOps[pick(6)] + " " +
                    literal(k == Kind::Real ? Kind::Dec : k, Context::Compare) + ")";
        }
    }
    levels_.swap(around);
    distinct_column_ = distinct_around;
    return out;
}

Statement Generator::derived() {
    Statement s;
    s.shape = "derived";
    derived_.clear();
    Derived d = derived_query(1 + pick(3), true, &s.text);
    // A placeholder in arithmetic takes its partner's type (INTEGER) while bound as a DOUBLE, and
    // a subquery's value of the other type is refused when stored: arithmetic stays literal here,
    // where no result column's check explains it.
    for (Literal& l : literals_)
        if (l.arithmetic) {
            l.binds.clear();
            l.null_letters.clear();
        }
    if (chance(50)) {
        std::string out = " ORDER BY ";
        for (size_t i = 1; i <= d.columns.size(); ++i)
            out += (i > 1 ? ", " : "") + std::to_string(i) + (chance(50) ? "" : " DESC");
        s.text = s.text + out;
        s.ordered = true;
    }
    return s;
}

} // namespace sql_random
