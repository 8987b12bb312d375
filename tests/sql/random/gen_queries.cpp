// The generator's FROM clauses, subqueries and whole statements (see generator.h).
#include <algorithm>

#include "random/generator.h"

namespace sql_random {

namespace {

const char* const kOps[] = {"=", "<>", "<", "<=", ">", ">="};

// The ORDER BY of every result column by number, each ascending or descending at random: the
// order of the rows is then fixed up to rows that are equal.
template <typename Pick> std::string order_by(int columns, Pick pick) {
    std::string out = " ORDER BY ";
    for (int i = 1; i <= columns; ++i)
        out += (i > 1 ? ", " : "") + std::to_string(i) + (pick(2) == 0 ? "" : " DESC");
    return out;
}

} // namespace

// Correlated: a column of this level against one of any enclosing level, when both kinds have one.
void Generator::correlate(std::vector<Sql>* parts) {
    static const Kind ck[] = {Kind::Int, Kind::Text, Kind::Date, Kind::Dec};
    Kind k = ck[pick(4)];
    Expr inner = column(k, false);
    Expr outer = column_of(k, pick(static_cast<int>(levels_.size()) - 1));
    if (!inner.sql.engine.empty() && !outer.sql.engine.empty())
        parts->push_back("(" + inner.sql + " " + kOps[chance(60) ? 0 : pick(6)] + " " + outer.sql + ")");
}

Generator::From Generator::from(bool outer_joins, int most, const std::string& first) {
    From f;
    int n = 1 + pick(most);
    std::vector<std::string> names;
    std::vector<Sql> conditions; // condition i joins table i + 1 to table i
    // Tables join along paths or keys only: the engine refuses a join no index, key or chain serves.
    names.push_back(!first.empty() ? first : tables()[pick(static_cast<int>(tables().size()))].name);
    while (static_cast<int>(names.size()) < n) {
        // Each table joins the one before it along a path (or the detail-to-detail join).
        std::vector<std::pair<const Edge*, bool>> next;
        for (const Edge& e : edges()) {
            if (names.back() == e.a && std::find(names.begin(), names.end(), e.b) == names.end())
                next.push_back({&e, true});
            if (names.back() == e.b && std::find(names.begin(), names.end(), e.a) == names.end())
                next.push_back({&e, false});
        }
        if (next.empty())
            break;
        auto [e, forward] = next[pick(static_cast<int>(next.size()))];
        names.push_back(forward ? e->b : e->a);
        conditions.push_back(Sql{}); // filled below, once the aliases are known
    }
    // Now and then an entry goes without an alias and is known by its table's name, which a
    // subquery's reference may name from within a FROM that has the same table under an alias.
    for (const std::string& name : names)
        f.refs.push_back(
            Ref{chance(15) && first.empty() ? name : "t" + std::to_string(++aliases_), name, false});
    for (size_t i = 0; i + 1 < names.size(); ++i) {
        const Ref& a = f.refs[i];
        const Ref& b = f.refs[i + 1];
        for (const Edge& e : edges()) {
            std::string ac, bc;
            if (a.table == e.a && b.table == e.b)
                ac = e.a_column, bc = e.b_column;
            else if (a.table == e.b && b.table == e.a)
                ac = e.b_column, bc = e.a_column;
            else
                continue;
            conditions[i] = chance(50) ? same(a.alias + "." + ac + " = " + b.alias + "." + bc)
                                       : same(b.alias + "." + bc + " = " + a.alias + "." + ac);
            break;
        }
    }
    bool outer = outer_joins && f.refs.size() >= 2 && !conditions[0].engine.empty() && chance(35);
    if (outer) {
        // {oj A LEFT OUTER JOIN B ON ... LEFT OUTER JOIN C ON ...}: each joins the table before it.
        Sql chain = entry(f.refs[0]);
        for (size_t i = 1; i < f.refs.size(); ++i) {
            f.refs[i].nullable = true;
            Sql on = conditions[i - 1];
            // Further conditions: on the joined table's own column, or on a column of a table
            // before it, or a constant one (a literal, which may go as a parameter), each deciding
            // only whether this table joins.
            int extra = pick(10);
            if (extra < 6) {
                const Ref& r = extra < 3 ? f.refs[i] : f.refs[static_cast<size_t>(pick(static_cast<int>(i)))];
                const Table& t = table(r.table);
                const Column& c = t.columns[pick(static_cast<int>(t.columns.size()))];
                Kind lk = c.kind == Kind::Real ? Kind::Dec : c.kind;
                on = on + " AND " + r.alias + "." + c.name + " " + kOps[pick(6)] + " " +
                     literal(lk, Context::Compare);
            } else if (extra < 8) {
                on = on + " AND " + literal(Kind::Int, Context::Compare) + " " + kOps[pick(6)] + " 0";
            } else if (extra < 9) {
                // The joined table's column in a set of its own (no enclosing column in it).
                const Table& t = table(f.refs[i].table);
                const Column& c = t.columns[pick(static_cast<int>(t.columns.size()))];
                Segment seg = segment(c.kind == Kind::Real ? Kind::Dec : c.kind, chance(30), false, 1);
                on = on + " AND (" + f.refs[i].alias + "." + c.name + (chance(30) ? " NOT IN (" : " IN (") +
                     seg.sql + "))";
            }
            chain = chain + " LEFT OUTER JOIN " + entry(f.refs[i]) + " ON " + on;
        }
        f.sql = Sql{"{oj ", ""} + chain + Sql{"}", ""};
    } else {
        std::vector<Sql> items;
        for (const Ref& r : f.refs)
            items.push_back(entry(r));
        std::shuffle(items.begin(), items.end(), rng_);
        f.sql = join(items, ", ");
        for (const Sql& c : conditions)
            if (!c.engine.empty())
                f.joins.push_back(c);
    }
    levels_.back().refs = f.refs;
    return f;
}

Sql Generator::entry(const Ref& r) {
    return same(r.alias == r.table ? r.table : r.table + " " + r.alias);
}

Sql Generator::where(const From& f, int depth, bool subqueries) {
    std::vector<Sql> parts = f.joins;
    if (chance(85))
        parts.push_back(pred(depth, subqueries).sql);
    std::shuffle(parts.begin(), parts.end(), rng_);
    return join(parts, " AND ");
}

Generator::Pred Generator::subquery(int depth) {
    // The tested value belongs to the enclosing level.
    static const Kind kinds[] = {Kind::Int, Kind::Int, Kind::Dec, Kind::Text, Kind::Text, Kind::Date};
    Kind kind = kinds[pick(6)];
    Expr tested = expr(kind, pick(2));
    Kind family = tested.kind == Kind::Real ? Kind::Dec : tested.kind;
    int form = pick(4); // EXISTS, IN, scalar, ANY/ALL

    // Now and then the subquery reads a table that an enclosing level knows by its name, under an
    // alias of its own: a reference by the name then means the enclosing level's row.
    std::string first;
    for (const Level& l : levels_)
        for (const Ref& r : l.refs)
            if (r.alias == r.table && chance(50))
                first = r.table;
    levels_.push_back(Level{});
    From f = from(false, 2, first);
    std::vector<Sql> parts = f.joins;
    if (chance(65))
        correlate(&parts);
    if (chance(70))
        parts.push_back(pred(depth - 1, depth - 1 > 0).sql);
    std::shuffle(parts.begin(), parts.end(), rng_);
    Sql w = join(parts, " AND ");
    Sql where_part = parts.empty() ? Sql{} : " WHERE " + w;
    Sql w_or_true = parts.empty() ? same("1 = 1") : w;
    w_or_true.oracle = parts.empty() ? "1" : "(" + w.oracle + ")";

    Pred p;
    p.simple = false;
    bool negated = chance(30);
    if (form == 0) {
        Expr c = column(kinds[pick(6)], false);
        Sql item = c.sql.engine.empty() ? same("1") : c.sql;
        Sql sub = "(SELECT " + item + " FROM " + f.sql + where_part + ")";
        p.sql = Sql{negated ? "(NOT EXISTS " : "(EXISTS ", negated ? "(NOT EXISTS " : "(EXISTS "} + sub + ")";
    } else if (form == 2) {
        Kind ak = Kind::Int;
        Sql agg = aggregate(&ak);
        levels_.pop_back();
        tested = expr(ak == Kind::Real ? Kind::Dec : ak, pick(2));
        levels_.push_back(Level{f.refs});
        p.sql =
            "(" + tested.sql + " " + kOps[pick(6)] + " (SELECT " + agg + " FROM " + f.sql + where_part + "))";
    } else {
        Expr c = column(family, false);
        if (c.sql.engine.empty())
            c = expr(family, 0);
        one_parameter_of(tested.sql, c.sql);
        bool in = form == 1;
        int op = in ? 0 : pick(6);
        bool all = !in && chance(50);
        std::string engine_op =
            in ? (negated ? " NOT IN " : " IN ") : std::string(" ") + kOps[op] + (all ? " ALL " : " ANY ");
        Sql sub = "(SELECT " + c.sql + " FROM " + f.sql + where_part + ")";
        if (in) {
            p.sql = "(" + tested.sql + engine_op + sub + ")";
        } else {
            p.sql.engine = "(" + tested.sql.engine + engine_op + sub.engine + ")";
            std::string rows = "SELECT 1 FROM " + f.sql.oracle + " WHERE " + w_or_true.oracle + " AND ";
            p.sql.oracle = quantified(tested.sql, op, all, rows, c.sql).oracle;
        }
    }
    levels_.pop_back();
    return p;
}

Sql Generator::aggregate(Kind* kind) {
    // An aggregate's operand refers to its own level only (the engine and SQLite place an
    // aggregate of outer columns differently).
    inner_only_ = true;
    Sql out = aggregate_of(kind);
    inner_only_ = false;
    return out;
}

Sql Generator::aggregate_of(Kind* kind) {
    int r = pick(9);
    Expr e;
    auto distinct_ok = [&](const Expr& c) {
        // One statement uses DISTINCT in its aggregates over one column only.
        if (c.sql.engine.empty())
            return false;
        if (distinct_column_.empty())
            distinct_column_ = c.sql.engine;
        return distinct_column_ == c.sql.engine;
    };
    switch (r) {
    case 0:
        *kind = Kind::Int;
        return Sql{"COUNT(*)", "count(*)"};
    case 1:
    case 2: {
        static const Kind ks[] = {Kind::Int, Kind::Text, Kind::Date, Kind::Dec};
        Expr c = column(ks[pick(4)], false);
        *kind = Kind::Int;
        if (c.sql.engine.empty())
            return Sql{"COUNT(*)", "count(*)"};
        bool d = r == 2 && distinct_ok(c);
        return Sql{d ? "COUNT(DISTINCT " : "COUNT(", d ? "count(DISTINCT " : "count("} + c.sql + ")";
    }
    case 3:
    case 4:
    case 5:
    case 6: {
        bool sum = r <= 4;
        Kind k = chance(60) ? Kind::Int : Kind::Dec;
        bool d = false;
        Expr c;
        if (chance(30)) {
            c = column(k, false);
            d = distinct_ok(c);
        }
        if (!d && chance(15))
            c = integer_beside_double();
        if (!d && c.sql.engine.empty())
            c = number_expr(k, pick(2));
        no_parameters_without_column(c.sql);
        *kind = c.kind == Kind::Int ? Kind::Int : Kind::Dec;
        std::string dist = d ? "DISTINCT " : "";
        std::string en = (sum ? "SUM(" : "AVG(") + dist + c.sql.engine + ")";
        std::string x = c.sql.oracle;
        std::string orc;
        if (sum) // over no rows the sum is 0, not NULL
            orc = "(CASE WHEN count(*) = 0 THEN 0 ELSE sum(" + dist + x + ") END)";
        else if (*kind == Kind::Int) // the average of integers is their sum divided as integers
            orc = "(sum(" + dist + x + ") / count(" + dist + x + "))";
        else
            orc = "avg(" + dist + x + ")";
        return Sql{en, orc};
    }
    default: {
        static const Kind ks[] = {Kind::Int, Kind::Text, Kind::Date, Kind::Dec};
        Expr c = expr(ks[pick(4)], pick(2));
        no_parameters_without_column(c.sql);
        *kind = c.kind;
        bool mn = chance(50);
        return Sql{mn ? "MIN(" : "MAX(", mn ? "min(" : "max("} + c.sql + ")";
    }
    }
}

void Generator::no_parameters_without_column(const Sql& operand) {
    // An aggregate of parameters alone has no type to sum or compare: the engine refuses it.
    if (operand.engine.find('.') != std::string::npos)
        return;
    for (int i : literals_in(operand.engine)) {
        literals_[i].binds.clear();
        literals_[i].null_letters.clear();
    }
}

Statement Generator::plain() {
    Statement s;
    s.shape = "plain";
    levels_.push_back(Level{});
    From f = from(true, 3);
    std::vector<Sql> items;
    for (int i = 0, n = 1 + pick(4); i < n; ++i) {
        static const Kind ks[] = {Kind::Int, Kind::Text, Kind::Date, Kind::Dec};
        Kind k = ks[pick(4)];
        int r = pick(100);
        Expr e = r < 10 ? integer_beside_double() : r < 16 ? integer_at_edge() : Expr{};
        if (e.sql.engine.empty())
            e = chance(70) ? column(k, false) : expr(k, 1 + pick(2));
        if (e.sql.engine.empty())
            e = column(Kind::Int, false).sql.engine.empty() ? text_expr(0) : column(Kind::Int, false);
        no_parameters_without_column(e.sql);
        items.push_back(e.sql);
    }
    bool distinct = chance(15);
    s.select = (distinct ? "DISTINCT " : "") + join(items, ", ");
    s.from = f.sql;
    s.where = where(f, 3, true);
    for (const Ref& r : f.refs) {
        if (r.table != "products" || r.nullable || !chance(25))
            continue;
        // A full-text condition: the database's index answers it, not a row-by-row test, so the
        // oracle has no side for it; the checks without an oracle still run.
        static const char* const words[] = {"red",   "wooden", "chair", "lamp",
                                            "table", "blue",   "metal", "shade"};
        std::string word = words[pick(8)];
        Literal l;
        l.engine = l.oracle = "'" + word + "'";
        l.binds = {{'T', word}, {'C', word}};
        Sql m = r.alias + ".descr MATCHES " + add_literal(l);
        s.where = s.where.engine.empty() ? m : "(" + s.where + ") AND " + m;
        s.oracle = false;
        break;
    }
    s.text =
        "SELECT " + s.select + " FROM " + s.from + (s.where.engine.empty() ? Sql{} : " WHERE " + s.where);
    if (chance(40)) {
        s.text = s.text + order_by(static_cast<int>(items.size()), [&](int n) { return pick(n); });
        s.ordered = true;
    } else if (distinct && chance(60)) {
        // Ordered by a column it may not select: still each row once (the rows compare as a set).
        static const Kind ks[] = {Kind::Int, Kind::Text, Kind::Date, Kind::Dec};
        Expr o = column(ks[pick(4)], false);
        if (!o.sql.engine.empty())
            s.text = s.text + " ORDER BY " + o.sql + (chance(50) ? " DESC" : "");
    }
    if (!distinct) {
        s.splittable = true;
        Pred p = pred(3, false);
        s.p = p.sql;
        s.p_unknown = p.unknown;
        Expr m = column(chance(50) ? Kind::Int : Kind::Dec, false);
        s.measure = m.sql.engine.empty() ? same("1") : m.sql;
    }
    levels_.pop_back();
    return s;
}

Statement Generator::grouped(bool group_by) {
    Statement s;
    s.shape = group_by ? "grouped" : "aggregate";
    levels_.push_back(Level{});
    From f = from(true, 3);
    std::vector<Sql> items, groups;
    std::vector<Expr> grouped_by;
    static const Kind ks[] = {Kind::Int, Kind::Text, Kind::Date, Kind::Dec};
    if (group_by) {
        std::vector<Sql> keys; // GROUP BY's entries: a column, or the number of a selected expression
        auto reads_row = [&](const Sql& e) {
            return std::any_of(f.refs.begin(), f.refs.end(), [&](const Ref& r) {
                return e.engine.find(r.alias + ".") != std::string::npos;
            });
        };
        for (int i = 0, n = 1 + pick(2); i < n; ++i) {
            Kind k = ks[pick(4)];
            Expr c = column(k, false);
            bool by_number = false;
            if (chance(20)) {
                // An expression over the row, selected and grouped by its number.
                Expr e = expr(k, 1);
                if (reads_row(e.sql)) {
                    fixed_literals(e.sql);
                    c = e;
                    by_number = true;
                }
            }
            if (!c.sql.engine.empty() && std::none_of(groups.begin(), groups.end(), [&](const Sql& g) {
                    return g.engine == c.sql.engine;
                })) {
                keys.push_back(by_number ? same(std::to_string(groups.size() + 1)) : c.sql);
                groups.push_back(c.sql);
                grouped_by.push_back(c);
            }
        }
        items = groups;
        groups = keys;
    }
    if (chance(15)) {
        Sql q = scalar_item(ks[pick(4)], grouped_by);
        if (!q.engine.empty())
            items.push_back(q);
    }
    for (int i = 0, n = 1 + pick(3); i < n; ++i) {
        Kind k;
        items.push_back(chance(25) ? aggregate_choice(&k) : aggregate(&k));
    }
    Sql w = where(f, 2, true);
    s.text = "SELECT " + join(items, ", ") + " FROM " + f.sql + (w.engine.empty() ? Sql{} : " WHERE " + w);
    if (!groups.empty()) {
        s.text = s.text + " GROUP BY " + join(groups, ", ");
        if (chance(40)) {
            Kind k;
            Sql a = aggregate(&k);
            Sql h = "(" + a + " " + kOps[pick(6)] + " " +
                    literal(k == Kind::Real ? Kind::Dec : k, Context::Compare) + ")";
            // Or whether a group's dates are all NULL (a stored 0 date among them).
            inner_only_ = true;
            Expr d = chance(25) ? column(Kind::Date, false) : Expr{};
            inner_only_ = false;
            if (!d.sql.engine.empty()) {
                bool mn = chance(50);
                h = Sql{mn ? "(MIN(" : "(MAX(", mn ? "(min(" : "(max("} + d.sql +
                    (chance(50) ? ") IS NULL)" : ") IS NOT NULL)");
            }
            if (chance(20)) {
                // Against a subquery's aggregate, which may read the group's columns.
                Sql q = scalar_item(k == Kind::Real ? Kind::Dec : k, grouped_by);
                if (!q.engine.empty())
                    h = "(" + a + " " + kOps[pick(6)] + " " + q + ")";
            }
            if (chance(30)) {
                Kind k2;
                Sql b = aggregate(&k2);
                h = "(" + h + (chance(50) ? " AND " : " OR ") + "(" + b + " " + kOps[pick(6)] + " " +
                    literal(k2 == Kind::Real ? Kind::Dec : k2, Context::Compare) + "))";
            }
            s.text = s.text + " HAVING " + h;
        }
    }
    if (chance(50)) {
        s.text = s.text + order_by(static_cast<int>(items.size()), [&](int n) { return pick(n); });
        s.ordered = true;
    }
    levels_.pop_back();
    return s;
}

Statement Generator::union_query() {
    Statement s;
    s.shape = "union";
    std::vector<Kind> kinds;
    static const Kind ks[] = {Kind::Int, Kind::Text, Kind::Date, Kind::Dec};
    for (int i = 0, n = 1 + pick(3); i < n; ++i)
        kinds.push_back(ks[pick(4)]);
    std::vector<Sql> segments;
    for (int seg = 0, n = 2 + (chance(25) ? 1 : 0); seg < n; ++seg) {
        levels_.push_back(Level{});
        From f = from(false, 2);
        std::vector<Sql> items;
        for (Kind k : kinds) {
            Expr c = column(k, false);
            Sql q = chance(10) ? scalar_item(k, {column(ks[pick(4)], false)}) : Sql{};
            items.push_back(!q.engine.empty()      ? q
                            : c.sql.engine.empty() ? literal(k, Context::Fixed)
                                                   : c.sql);
        }
        Sql w = where(f, 2, true);
        segments.push_back("SELECT " + join(items, ", ") + " FROM " + f.sql +
                           (w.engine.empty() ? Sql{} : " WHERE " + w));
        levels_.pop_back();
    }
    s.text = segments[0];
    for (size_t i = 1; i < segments.size(); ++i)
        s.text = s.text + (chance(50) ? " UNION ALL " : " UNION ") + segments[i];
    if (chance(50)) {
        s.text = s.text + order_by(static_cast<int>(kinds.size()), [&](int n) { return pick(n); });
        s.ordered = true;
    }
    return s;
}

Statement Generator::make(unsigned seed, int index) {
    rng_.seed(seed * 1000003u + static_cast<unsigned>(index) * 7919u + 17u);
    literals_.clear();
    levels_.clear();
    aliases_ = 0;
    distinct_column_.clear();
    int r = pick(100);
    Statement s = derived_only_ ? derived()
                  : r < 46      ? plain()
                  : r < 66      ? grouped(true)
                  : r < 76      ? grouped(false)
                  : r < 91      ? union_query()
                                : view_query();
    s.literals = literals_;
    return s;
}

} // namespace sql_random
