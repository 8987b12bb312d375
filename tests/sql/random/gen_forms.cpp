// The generator's further forms (see generator.h): IF and IFNULL, XOR, BETWEEN over numbers of
// mixed types, NULL logic over empty sets and sets holding NULL, subqueries holding UNION, GROUP
// BY, HAVING or DISTINCT, and subqueries in HAVING, in an outer join's ON and as select items.
// Where the engine's meaning differs from SQLite's, the oracle's side says the engine's.
#include "random/generator.h"

namespace sql_random {

namespace {

const char* const kOps[] = {"=", "<>", "<", "<=", ">", ">="};

} // namespace

void Generator::fixed_literals(const Sql& text) {
    for (int i : literals_in(text.engine)) {
        literals_[i].binds.clear();
        literals_[i].null_letters.clear();
    }
}

Generator::Expr Generator::if_expr(Kind kind, int depth) {
    // Over the missing row of an outer join the engine's IF and IFNULL are NULL, whatever they
    // would choose: they read no column of a table an outer join may extend.
    bool was = no_nullable_;
    no_nullable_ = true;
    Kind k = kind == Kind::Real ? Kind::Dec : kind;
    Expr out;
    out.kind = k;
    Expr a = expr(k, depth - 1);
    Expr b = expr(k, depth - 1);
    // A parameter alone as a choice has no type for the result to take.
    fixed_literals(a.sql);
    fixed_literals(b.sql);
    if (chance(60)) {
        // An unknown condition chooses the second value, as a false one does.
        Pred p = pred(1, false);
        fixed_literals(p.sql);
        out.sql =
            Sql{"IF(" + p.sql.engine + ", " + a.sql.engine + ", " + b.sql.engine + ")",
                "(CASE WHEN " + p.sql.oracle + " THEN " + a.sql.oracle + " ELSE " + b.sql.oracle + " END)"};
    } else {
        out.sql = Sql{"IFNULL(", "ifnull("} + a.sql + ", " + b.sql + ")";
    }
    no_nullable_ = was;
    // Whether it is NULL depends on the choice: the whole expression stands for its NULLs.
    out.nulls.push_back(out.sql);
    return out;
}

Sql Generator::quantified(const Sql& tested, int op, bool all, const std::string& rows, const Sql& item) {
    // SQLite has no quantified comparison: ANY holds when the comparison holds for a row, ALL
    // fails when it fails for one; else one unknown comparison leaves it unknown. rows: the set's
    // "SELECT 1 FROM ... WHERE ... AND " (oracle side), item its compared value.
    std::string cmp = "(" + tested.oracle + " " + kOps[op] + " " + item.oracle + ")";
    std::string decided = all ? "NOT " + cmp : cmp;
    return Sql{"", std::string("(CASE WHEN EXISTS (") + rows + decided + ") THEN " + (all ? "0" : "1") +
                       " WHEN EXISTS (" + rows + cmp + " IS NULL) THEN NULL ELSE " + (all ? "1" : "0") +
                       " END)"};
}

Generator::Pred Generator::more_pred(int depth, bool subqueries) {
    Pred p;
    int r = pick(subqueries ? 100 : 45);
    if (r < 15) {
        // XOR: unknown when either side is; SQLite compares the two truths.
        Pred a = pred(depth - 1, subqueries);
        Pred b = pred(depth - 1, subqueries);
        p.sql = Sql{"(" + a.sql.engine + " XOR " + b.sql.engine + ")",
                    "((" + a.sql.oracle + ") <> (" + b.sql.oracle + "))"};
        p.simple = a.simple && b.simple;
        if (p.simple)
            p.unknown = "(" + a.unknown + " OR " + b.unknown + ")";
        return p;
    }
    if (r < 30) {
        // BETWEEN with an integer and a double on either side; a bound of the other type stays a
        // literal (as a parameter its partner would describe it).
        bool dec = chance(50);
        Expr e = number_expr(dec ? Kind::Dec : Kind::Int, pick(2));
        Sql lo = literal(chance(50) ? Kind::Dec : Kind::Int, Context::Compare);
        Sql hi = literal(chance(50) ? Kind::Dec : Kind::Int, Context::Compare);
        fixed_literals(lo);
        fixed_literals(hi);
        p.sql = "(" + e.sql + (chance(30) ? " NOT" : "") + " BETWEEN " + lo + " AND " + hi + ")";
        p.unknown = or_nulls(e.nulls);
        return p;
    }
    if (r < 45) {
        // A column an outer join may have made NULL, of any kind.
        std::vector<std::pair<const Ref*, const Column*>> found;
        for (const Ref& ref : levels_.back().refs)
            if (ref.nullable)
                for (const Column& c : table(ref.table).columns)
                    found.push_back({&ref, &c});
        if (found.empty())
            return is_null();
        auto [ref, col] = found[pick(static_cast<int>(found.size()))];
        p.sql = same("(" + ref->alias + "." + col->name + (chance(50) ? " IS NULL)" : " IS NOT NULL)"));
        p.unknown = same("1 = 0");
        return p;
    }
    return set_subquery(depth);
}

Generator::Segment Generator::segment(Kind family, bool grouped, bool correlated, int depth) {
    // One SELECT of a subquery's set: its own level, a column of the family, a condition, and
    // now and then DISTINCT, or GROUP BY that column with HAVING.
    levels_.push_back(Level{});
    From f = from(false, 2);
    Expr c = column(family, false);
    // GROUP BY names a column of its own level: a set without one is not grouped, and holds a
    // literal (an enclosing query's column as a set's value is left to the other subqueries).
    if (c.sql.engine.empty()) {
        grouped = false;
        c.sql = literal(family, Context::Fixed);
    }
    fixed_literals(c.sql);
    std::vector<Sql> parts = f.joins;
    if (correlated && levels_.size() >= 2)
        correlate(&parts);
    if (chance(60))
        parts.push_back(pred(depth - 1, false).sql);
    // Now and then a set that is empty whatever the rows: NULL logic over no rows.
    if (chance(10))
        parts.push_back(same("(1 = 0)"));
    Segment s;
    s.item = c.sql;
    Sql w = join(parts, " AND ");
    Sql where_part = parts.empty() ? Sql{} : " WHERE " + w;
    s.rows =
        "SELECT 1 FROM " + f.sql.oracle + " WHERE " + (parts.empty() ? "1" : "(" + w.oracle + ")") + " AND ";
    int form = grouped ? pick(3) : 0;
    if (form == 0) {
        bool distinct = chance(30);
        s.sql = Sql{distinct ? "SELECT DISTINCT " : "SELECT ", distinct ? "SELECT DISTINCT " : "SELECT "} +
                c.sql + " FROM " + f.sql + where_part;
    } else {
        // Grouped by the selected column, with HAVING over the group's own rows.
        Sql having;
        if (form == 2 || chance(50)) {
            Kind k;
            Sql a = aggregate(&k);
            having = " HAVING (" + a + " " + kOps[pick(6)] + " " +
                     literal(k == Kind::Real ? Kind::Dec : k, Context::Compare) + ")";
        }
        Sql item = c.sql;
        if (form == 2 && family == Kind::Int) {
            // A count of distinct values per group, as the set's value.
            Expr d = column(chance(50) ? Kind::Text : Kind::Int, false);
            if (!d.sql.engine.empty() && (distinct_column_.empty() || distinct_column_ == d.sql.engine)) {
                distinct_column_ = d.sql.engine;
                item = Sql{"COUNT(DISTINCT ", "count(DISTINCT "} + d.sql + ")";
            }
        }
        s.sql = "SELECT " + item + " FROM " + f.sql + where_part + " GROUP BY " + c.sql + having;
        s.rows.clear();
    }
    levels_.pop_back();
    return s;
}

Generator::Pred Generator::set_subquery(int depth) {
    // A set of one or more SELECTs joined by UNION or UNION ALL, tested by IN, EXISTS or ANY/ALL.
    static const Kind kinds[] = {Kind::Int, Kind::Int, Kind::Dec, Kind::Text, Kind::Text, Kind::Date};
    Kind kind = kinds[pick(6)];
    Expr tested = expr(kind, pick(2));
    Kind family = tested.kind == Kind::Real ? Kind::Dec : tested.kind;
    int form = pick(3); // IN, EXISTS, ANY/ALL
    bool grouped = form != 2 && chance(40);
    std::vector<Segment> segs;
    for (int i = 0, n = chance(60) ? 2 : 1; i < n; ++i)
        segs.push_back(segment(family, grouped, chance(50), depth));
    Sql set = segs[0].sql;
    for (size_t i = 1; i < segs.size(); ++i)
        set = set + (chance(50) ? " UNION ALL " : " UNION ") + segs[i].sql;
    fixed_literals(tested.sql);
    Pred p;
    p.simple = false;
    bool negated = chance(30);
    if (form == 0) {
        p.sql = "(" + tested.sql + (negated ? " NOT IN (" : " IN (") + set + "))";
    } else if (form == 1) {
        p.sql = Sql{negated ? "(NOT EXISTS (" : "(EXISTS (", negated ? "(NOT EXISTS (" : "(EXISTS ("} + set +
                "))";
    } else {
        int op = pick(6);
        bool all = chance(50);
        // ANY of a union holds when it holds for one set, ALL when for every one: the sets'
        // answers joined by OR or AND, whose unknowns combine as the quantifier's do.
        std::string oracle;
        for (size_t i = 0; i < segs.size(); ++i)
            oracle += (i == 0 ? ""
                       : all  ? " AND "
                              : " OR ") +
                      quantified(tested.sql, op, all, segs[i].rows, segs[i].item).oracle;
        p.sql.engine =
            "(" + tested.sql.engine + " " + kOps[op] + (all ? " ALL (" : " ANY (") + set.engine + "))";
        p.sql.oracle = "(" + oracle + ")";
    }
    return p;
}

Sql Generator::scalar_item(Kind kind, const std::vector<Expr>& outer) {
    // (SELECT aggregate FROM ...): one row always, correlated now and then to one of outer (the
    // enclosing query's grouped columns, or its row's) by a column of this level of that kind.
    // Empty text when this level has no value of the kind.
    levels_.push_back(Level{});
    From f = from(false, 2);
    std::vector<Sql> parts = f.joins;
    if (!outer.empty() && chance(70)) {
        const Expr& o = outer[static_cast<size_t>(pick(static_cast<int>(outer.size())))];
        Expr inner = column(o.kind == Kind::Real ? Kind::Dec : o.kind, false);
        if (!inner.sql.engine.empty() && !o.sql.engine.empty())
            parts.push_back("(" + inner.sql + " = " + o.sql + ")");
    }
    if (chance(40)) {
        // Its condition reads its own level only: in a grouped query an enclosing column that
        // is not grouped has the value of any of the group's rows.
        inner_only_ = true;
        parts.push_back(pred(1, false).sql);
        inner_only_ = false;
    }
    Sql where_part = parts.empty() ? Sql{} : " WHERE " + join(parts, " AND ");
    Expr c = column(kind, false);
    Sql agg;
    if (kind == Kind::Int && (c.sql.engine.empty() || chance(40))) {
        agg = Sql{"COUNT(*)", "count(*)"};
    } else if (!c.sql.engine.empty()) {
        bool mn = chance(50);
        agg = Sql{mn ? "MIN(" : "MAX(", mn ? "min(" : "max("} + c.sql + ")";
    }
    levels_.pop_back();
    if (agg.engine.empty())
        return Sql{};
    Sql out = "(SELECT " + agg + " FROM " + f.sql + where_part + ")";
    fixed_literals(out);
    return out;
}

} // namespace sql_random
