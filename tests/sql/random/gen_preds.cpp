// The generator's conditions: comparisons, BETWEEN, IN lists, LIKE, IS NULL, NOT, AND, OR and
// subqueries (see generator.h). Where the engine's meaning differs from SQLite's, the oracle's
// side is written to mean what the engine's does; each place says why.
#include "random/generator.h"

namespace sql_random {

namespace {

const char* const kOps[] = {"=", "<>", "<", "<=", ">", ">="};

// "not false" and "not true" of a condition whose unknown form is u, both two-valued.
Sql not_false(const Sql& p, const Sql& u) {
    return "(" + p + " OR " + u + ")";
}

Sql not_true(const Sql& p, const Sql& u) {
    return "((NOT " + p + ") OR " + u + ")";
}

} // namespace

Generator::Pred Generator::pred(int depth, bool subqueries) {
    if (depth > 0 && chance(12))
        return more_pred(depth, subqueries && levels_.size() < 4);
    int r = pick(100);
    if (depth <= 0)
        r = pick(62);
    Pred p;
    if (r < 28)
        return comparison();
    if (r < 36)
        return between();
    if (r < 45)
        return in_list();
    if (r < 54)
        return like();
    if (r < 62)
        return is_null();
    if (r < 70) {
        Pred a = pred(depth - 1, subqueries);
        p.sql = "(NOT " + a.sql + ")";
        p.unknown = a.unknown;
        p.simple = a.simple;
        return p;
    }
    if (r < 84 || !subqueries || levels_.size() >= 4) {
        Pred a = pred(depth - 1, subqueries);
        Pred b = pred(depth - 1, subqueries);
        bool both = chance(50);
        p.sql = "(" + a.sql + (both ? " AND " : " OR ") + b.sql + ")";
        p.simple = a.simple && b.simple;
        if (p.simple) {
            // AND is unknown when one side is and neither is false; OR when one is and neither is true.
            Sql any = "(" + a.unknown + " OR " + b.unknown + ")";
            p.unknown = both ? "(" + any + " AND " + not_false(a.sql, a.unknown) + " AND " +
                                   not_false(b.sql, b.unknown) + ")"
                             : "(" + any + " AND " + not_true(a.sql, a.unknown) + " AND " +
                                   not_true(b.sql, b.unknown) + ")";
        }
        return p;
    }
    return subquery(depth);
}

Generator::Pred Generator::comparison() {
    static const Kind kinds[] = {Kind::Int, Kind::Int, Kind::Dec, Kind::Text, Kind::Text, Kind::Date};
    Kind kind = kinds[pick(6)];
    Expr left = expr(kind, pick(3));
    Expr right;
    if (chance(60)) {
        right.sql = literal(left.kind == Kind::Real ? Kind::Dec : left.kind, Context::Compare);
    } else {
        Kind other = numeric(kind) ? (chance(50) ? Kind::Int : Kind::Dec) : kind;
        right = expr(other, pick(2));
    }
    one_parameter_of(left.sql, right.sql);
    Pred p;
    p.sql = "(" + left.sql + " " + kOps[pick(6)] + " " + right.sql + ")";
    std::vector<Sql> nulls = left.nulls;
    nulls.insert(nulls.end(), right.nulls.begin(), right.nulls.end());
    p.unknown = or_nulls(nulls);
    return p;
}

Generator::Pred Generator::between() {
    static const Kind kinds[] = {Kind::Int, Kind::Dec, Kind::Text, Kind::Date};
    Kind kind = kinds[pick(4)];
    Expr e = expr(kind, pick(2));
    Kind lk = e.kind == Kind::Real ? Kind::Dec : e.kind;
    Sql lo = literal(lk, Context::Compare);
    Sql hi = literal(lk, Context::Compare);
    one_parameter_of(e.sql, lo);
    bool negated = chance(30);
    Pred p;
    p.sql = "(" + e.sql + (negated ? " NOT" : "") + " BETWEEN " + lo + " AND " + hi + ")";
    p.unknown = or_nulls(e.nulls);
    return p;
}

Generator::Pred Generator::in_list() {
    static const Kind kinds[] = {Kind::Int, Kind::Dec, Kind::Text, Kind::Text, Kind::Date};
    Kind kind = kinds[pick(5)];
    Expr e = expr(kind, pick(2));
    Kind lk = e.kind == Kind::Real ? Kind::Dec : e.kind;
    std::vector<Sql> values;
    for (int i = 0, count = 1 + pick(4); i < count; ++i)
        values.push_back(literal(lk, Context::Compare));
    one_parameter_of(e.sql, values[0]);
    Pred p;
    p.sql = "(" + e.sql + (chance(30) ? " NOT IN (" : " IN (") + join(values, ", ") + "))";
    p.unknown = or_nulls(e.nulls);
    return p;
}

Generator::Pred Generator::like() {
    Expr e = text_expr(pick(2));
    // A pattern made from a value the fixture holds: some bytes become '_', some runs '%', and a
    // '%' or '_' of the value itself is escaped with '!' to stand for itself.
    std::string v = value_of(Kind::Text);
    std::string pattern;
    bool escaped = false;
    if (chance(30))
        pattern += '%';
    size_t from = v.empty() ? 0 : static_cast<size_t>(pick(static_cast<int>(v.size())));
    size_t to = from + static_cast<size_t>(pick(static_cast<int>(v.size() - from) + 1));
    for (size_t i = from; i < to; ++i) {
        char c = v[i];
        int r = pick(10);
        if (c == '%' || c == '_' || c == '!') {
            if (chance(70)) {
                pattern += '!';
                escaped = true;
            }
            pattern += c;
        } else if (r == 0) {
            pattern += '_';
        } else if (r == 1) {
            pattern += '%';
        } else {
            pattern += c;
        }
    }
    if (chance(50) || pattern.empty())
        pattern += '%';
    std::string literal_text = "'";
    for (char c : pattern)
        literal_text += c == '\'' ? std::string("''") : std::string(1, c);
    literal_text += "'";
    Literal l;
    l.engine = l.oracle = literal_text;
    l.binds = {{'T', pattern}, {'C', pattern}};
    // A pattern is a string: a NULL of another type is refused as no pattern.
    l.null_letters = "TC";
    Sql pat = add_literal(l);
    Pred p;
    p.sql = "(" + e.sql + (chance(25) ? " NOT LIKE " : " LIKE ") + pat +
            (escaped || chance(20) ? " ESCAPE '!'" : "") + ")";
    p.unknown = or_nulls(e.nulls);
    return p;
}

Generator::Pred Generator::is_null() {
    Expr e;
    if (chance(60))
        e = column(Kind::Date, true);
    if (e.sql.engine.empty()) {
        static const Kind kinds[] = {Kind::Int, Kind::Dec, Kind::Text, Kind::Date};
        e = expr(kinds[pick(4)], pick(2));
    }
    Pred p;
    p.sql = "(" + e.sql + (chance(50) ? " IS NULL)" : " IS NOT NULL)");
    p.unknown = same("1 = 0");
    return p;
}

} // namespace sql_random
