// The generator's queries over views (see generator.h, views.h): a view joined to itself by its
// key, a view beside a table, and a view known by its name whose subquery reads the same view
// under an alias, so that the view's name there means the enclosing row; the names of the tables
// a view reads inside subqueries over it, and date texts without a year.
#include <algorithm>

#include "random/generator.h"
#include "random/views.h"

namespace sql_random {

namespace {

const char* const kOps[] = {"=", "<>", "<", "<=", ">", ">="};

// A column of the view of one of these kinds (never its key), or null.
const Column* view_column(const ViewDef& v, std::initializer_list<Kind> kinds, int r) {
    std::vector<const Column*> found;
    for (const Column& c : v.columns.columns)
        for (Kind k : kinds)
            if (c.kind == k && std::string(c.name) != v.key)
                found.push_back(&c);
    return found.empty() ? nullptr : found[static_cast<size_t>(r) % found.size()];
}

} // namespace

Statement Generator::view_query() {
    if (chance(40))
        return view_names_query();
    Statement s;
    s.shape = "view";
    const ViewDef& v = views()[static_cast<size_t>(pick(static_cast<int>(views().size())))];
    const std::string name = v.columns.name;
    levels_.push_back(Level{});
    Sql from_sql;
    std::vector<Sql> parts;
    int form = pick(4);
    // The engine joins one outer join per query: a view over one is never joined to itself.
    if (form == 0 && v.outer)
        form = 1;
    if (form == 0) {
        Ref a{"t" + std::to_string(++aliases_), name, v.outer};
        Ref b{"t" + std::to_string(++aliases_), name, v.outer};
        levels_.back().refs = {a, b};
        from_sql = same(name + " " + a.alias + ", " + name + " " + b.alias);
        parts.push_back(same("(" + a.alias + "." + v.key + " = " + b.alias + "." + v.key + ")"));
    } else if (form == 3) {
        // Beside the master its key names.
        Ref a{"t" + std::to_string(++aliases_), name, v.outer};
        std::string master = std::string(v.key) == "cust_no" ? "customers" : "ordno";
        Ref m{"t" + std::to_string(++aliases_), master, false};
        levels_.back().refs = {a, m};
        from_sql = same(master + " " + m.alias + ", " + name + " " + a.alias);
        parts.push_back(same("(" + m.alias + "." + v.key + " = " + a.alias + "." + v.key + ")"));
    } else {
        levels_.back().refs = {Ref{name, name, v.outer}};
        from_sql = same(name);
        // The subquery's own use of the view has an alias: the view's name there is this row.
        std::string x = "t" + std::to_string(++aliases_);
        std::string corr = x + "." + v.key + " = " + name + "." + v.key;
        levels_.push_back(Level{{Ref{x, name, v.outer}}});
        Sql extra = chance(50) ? " AND " + pred(1, false).sql : Sql{};
        fixed_literals(extra);
        levels_.pop_back();
        const Column* c = view_column(v, {Kind::Int, Kind::Dec, Kind::Date}, pick(8));
        int r = pick(3);
        if (r == 0 && c != nullptr) {
            bool mx = chance(50);
            parts.push_back("(" + name + "." + c->name + " " + kOps[pick(6)] + " (SELECT " +
                            Sql{mx ? "MAX(" : "MIN(", mx ? "max(" : "min("} + x + "." + c->name + ") FROM " +
                            name + " " + x + " WHERE " + corr + extra + "))");
        } else if (r == 1 && v.unique != nullptr) {
            bool negated = chance(30);
            parts.push_back(
                Sql{negated ? "(NOT EXISTS " : "(EXISTS ", negated ? "(NOT EXISTS " : "(EXISTS "} +
                "(SELECT " + x + "." + v.key + " FROM " + name + " " + x + " WHERE " + corr + " AND " + x +
                "." + v.unique + " <> " + name + "." + v.unique + extra + "))");
        } else {
            const Column* t = view_column(v, {Kind::Int, Kind::Text, Kind::Date, Kind::Dec}, pick(8));
            parts.push_back("(" + name + "." + t->name + (chance(30) ? " NOT IN " : " IN ") + "(SELECT " + x +
                            "." + t->name + " FROM " + name + " " + x + " WHERE " + corr + extra + "))");
        }
    }
    if (chance(70))
        parts.push_back(pred(2, true).sql);
    std::vector<Sql> items;
    for (int i = 0, n = 1 + pick(3); i < n; ++i) {
        static const Kind ks[] = {Kind::Int, Kind::Text, Kind::Date, Kind::Dec};
        Expr e = chance(80) ? column(ks[pick(4)], false) : expr(ks[pick(4)], 1);
        if (e.sql.engine.empty())
            e = column(Kind::Text, false);
        fixed_literals(e.sql);
        items.push_back(e.sql);
    }
    bool distinct = chance(20);
    s.text = Sql{distinct ? "SELECT DISTINCT " : "SELECT ", distinct ? "SELECT DISTINCT " : "SELECT "} +
             join(items, ", ") + " FROM " + from_sql +
             (parts.empty() ? Sql{} : " WHERE " + join(parts, " AND "));
    levels_.pop_back();
    return s;
}

namespace {

// The columns of view v that table t has too, under the same name and of the same kind.
std::vector<Column> shared_columns(const ViewDef& v, const Table& t) {
    std::vector<Column> out;
    for (const Column& c : v.columns.columns)
        for (const Column& d : t.columns)
            if (std::string(c.name) == d.name && c.kind == d.kind)
                out.push_back(c);
    return out;
}

} // namespace

Statement Generator::view_names_query() {
    Statement s;
    s.shape = "view names";
    const ViewDef& v = views()[static_cast<size_t>(pick(static_cast<int>(views().size())))];
    const std::string name = v.columns.name;
    std::vector<Sql> parts;
    std::string outer;
    auto op = [this] { return std::string(" ") + kOps[pick(6)] + " "; };
    // Conditions of the innermost level against itself, its literals kept inline.
    auto extra = [this] {
        Sql e = chance(40) ? " AND " + pred(1, false).sql : Sql{};
        fixed_literals(e);
        return e;
    };
    // The engine answers a subquery that reads a row an outer join made up NULL without running
    // it: a view over an outer join is read inside the subqueries only.
    if (v.outer || chance(65)) {
        // FROM T, where the view reads T: inside the subquery over the view, T.c is the outer row's.
        const Table& t = table(v.reads[static_cast<size_t>(pick(static_cast<int>(v.reads.size())))]);
        std::vector<Column> both = shared_columns(v, t);
        outer = t.name;
        levels_.push_back(Level{{Ref{outer, outer, false}}});
        const Column& a = both[static_cast<size_t>(pick(static_cast<int>(both.size())))];
        const Column& b = both[static_cast<size_t>(pick(static_cast<int>(both.size())))];
        std::string x = "t" + std::to_string(++aliases_);
        std::string corr = x + "." + a.name + " = " + outer + "." + a.name;
        std::string cmp = x + "." + b.name + op() + outer + "." + b.name;
        // Two levels: T's name passes a level over a table joined to T by a path.
        const Edge* e = nullptr;
        for (const Edge& edge : edges())
            if ((outer == edge.a || outer == edge.b) && chance(50))
                e = &edge;
        std::string mid = e == nullptr ? "" : outer == e->a ? e->b : e->a;
        std::string m = "t" + std::to_string(++aliases_);
        if (!mid.empty())
            levels_.push_back(Level{{Ref{m, mid, false}}});
        levels_.push_back(Level{{Ref{x, name, v.outer}}});
        Sql more = extra();
        levels_.pop_back();
        bool negated = chance(30);
        Sql inner;
        bool unique_shared = false;
        for (const Column& c : both)
            unique_shared = unique_shared || (v.unique != nullptr && std::string(c.name) == v.unique);
        if (chance(70) || !unique_shared) {
            inner = same(std::string(negated ? "NOT EXISTS " : "EXISTS ") + "(SELECT " + x + "." + v.key +
                         " FROM " + name + " " + x + " WHERE " + corr + " AND " + cmp) +
                    more + ")";
        } else {
            inner = same(outer + "." + b.name + (negated ? " NOT IN " : " IN ") + "(SELECT " + x + "." +
                         b.name + " FROM " + name + " " + x + " WHERE " + corr + " AND " + x + "." +
                         v.unique + " <> " + outer + "." + v.unique) +
                    more + ")";
        }
        if (!mid.empty()) {
            std::string key = outer == e->a ? e->a_column : e->b_column;
            std::string mkey = outer == e->a ? e->b_column : e->a_column;
            inner = same("EXISTS (SELECT " + m + "." + mkey + " FROM " + mid + " " + m + " WHERE " + m + "." +
                         mkey + " = " + outer + "." + key + " AND ") +
                    inner + ")";
            levels_.pop_back();
        }
        parts.push_back("(" + inner + ")");
    } else {
        // FROM V, and two levels down V.c past a level reading V under an alias: the outer row's
        // value, computed or a field.
        outer = name;
        levels_.push_back(Level{{Ref{outer, outer, v.outer}}});
        std::string y = "t" + std::to_string(++aliases_);
        std::string x = "t" + std::to_string(++aliases_);
        const Column* c = view_column(v, {Kind::Int, Kind::Dec, Kind::Date}, pick(8));
        const Column* d = view_column(v, {Kind::Int, Kind::Dec, Kind::Date, Kind::Text}, pick(8));
        if (c == nullptr)
            c = d;
        levels_.push_back(Level{{Ref{y, name, v.outer}}});
        levels_.push_back(Level{{Ref{x, name, v.outer}}});
        Sql more = extra();
        levels_.pop_back();
        levels_.pop_back();
        bool negated = chance(30);
        parts.push_back(same("(EXISTS (SELECT " + y + "." + v.key + " FROM " + name + " " + y + " WHERE " +
                             y + "." + v.key + " = " + name + "." + v.key + " AND " +
                             (negated ? "NOT EXISTS " : "EXISTS ") + "(SELECT " + x + "." + v.key + " FROM " +
                             name + " " + x + " WHERE " + x + "." + c->name + op() + name + "." + c->name +
                             " AND " + x + "." + d->name + op() + y + "." + d->name) +
                        more + ")))");
    }
    if (chance(25))
        parts.push_back(yearless_date().sql);
    if (chance(50))
        parts.push_back(pred(2, true).sql);
    std::vector<Sql> items;
    for (int i = 0, n = 1 + pick(3); i < n; ++i) {
        static const Kind ks[] = {Kind::Int, Kind::Text, Kind::Date, Kind::Dec};
        Expr e = column(ks[pick(4)], false);
        if (e.sql.engine.empty())
            e = column(Kind::Text, false);
        items.push_back(e.sql);
    }
    s.text = "SELECT " + join(items, ", ") + " FROM " + same(outer) + " WHERE " + join(parts, " AND ");
    levels_.pop_back();
    return s;
}

Generator::Pred Generator::yearless_date() {
    static const char* const texts[] = {"5-MAR-", "3/5/", "5.3.", "0305", "29-feb-", "12/31/ "};
    std::string t = texts[pick(6)];
    Expr d = column(Kind::Date, false);
    if (d.sql.engine.empty())
        d.sql = literal(Kind::Date, Context::Fixed);
    std::string o = std::string(" ") + kOps[pick(6)] + " ";
    Pred p;
    p.simple = false;
    int r = pick(4);
    // Beside a date a text of digits alone is a number, not a date text.
    if (r == 0 && t == "0305")
        r = 1;
    if (r == 0) {
        // Beside a date the text is refused, as one that is no date at all: no_year() refuses it
        // on the oracle's side.
        p.sql =
            Sql{"(" + d.sql.engine + o + "'" + t + "')", "(" + d.sql.oracle + o + "no_year('" + t + "'))"};
    } else {
        std::string conv = r == 1 ? "CAST('" + t + "' AS DATE)" : "CONVERT('" + t + "', SQL_DATE)";
        p.sql = r == 3 ? Sql{"(" + conv + " IS NULL)", "(1 = 1)"}
                       : Sql{"(" + d.sql.engine + o + conv + ")", "(" + d.sql.oracle + o + "NULL)"};
    }
    return p;
}

} // namespace sql_random
