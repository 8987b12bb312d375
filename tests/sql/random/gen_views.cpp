// The generator's queries over views (see generator.h, views.h): a view joined to itself by its
// key, a view beside a table, and a view known by its name whose subquery reads the same view
// under an alias, so that the view's name there means the enclosing row.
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

} // namespace sql_random
