// The generator's literals, column references and expressions (see generator.h).
#include <cmath>
#include <cstdlib>

#include "random/generator.h"

namespace sql_random {

namespace {

// Every type letter a parameter may have: a NULL is NULL whatever its type.
constexpr const char* kAllLetters = "TIRDHSCBYMFNPAG";

std::string quoted(const std::string& text) {
    std::string out = "'";
    for (char c : text)
        out += c == '\'' ? std::string("''") : std::string(1, c);
    return out + "'";
}

// The written form of a text parameter value.
std::string written(const std::string& text) {
    return text.empty() ? "(empty)" : text;
}

bool integral(const std::string& number, long long* out) {
    char* end = nullptr;
    *out = std::strtoll(number.c_str(), &end, 10);
    return !number.empty() && *end == '\0';
}

} // namespace

int Generator::pick(int n) {
    return static_cast<int>(rng_() % static_cast<unsigned>(n));
}

bool Generator::chance(int percent) {
    return pick(100) < percent;
}

Sql Generator::add_literal(Literal l) {
    literals_.push_back(std::move(l));
    std::string mark = "\x01" + std::to_string(literals_.size() - 1) + "\x02";
    return same(mark);
}

std::string Generator::sample(const std::string& key) {
    auto it = samples_.find(key);
    if (it == samples_.end() || it->second.empty())
        return "NULL";
    return it->second[pick(static_cast<int>(it->second.size()))];
}

// A value of a kind in written form: mostly one a column of the fixture holds, so that conditions
// meet rows, sometimes one next to it or none of them.
std::string Generator::value_of(Kind kind) {
    static const std::vector<std::pair<const char*, Kind>> sources = {
        {"customers.cust_no", Kind::Text}, {"customers.name", Kind::Text},    {"customers.city", Kind::Text},
        {"products.descr", Kind::Text},    {"orders.status", Kind::Text},     {"lines.prod_no", Kind::Text},
        {"customers.rating", Kind::Int},   {"products.stock", Kind::Int},     {"orders.order_no", Kind::Int},
        {"lines.qty", Kind::Int},          {"lines.line_no", Kind::Int},      {"customers.credit", Kind::Dec},
        {"products.price", Kind::Dec},     {"orders.amount", Kind::Dec},      {"products.weight", Kind::Real},
        {"customers.since", Kind::Date},   {"orders.order_date", Kind::Date},
    };
    Kind want = kind == Kind::Real ? Kind::Dec : kind;
    if (chance(75)) {
        std::vector<std::string> keys;
        for (const auto& s : sources)
            if (s.second == kind || (want == Kind::Dec && s.second == Kind::Real))
                keys.push_back(s.first);
        std::string v = sample(keys[pick(static_cast<int>(keys.size()))]);
        if (v != "NULL")
            return v == "(empty)" ? "" : v;
    }
    switch (kind) {
    case Kind::Int: {
        static const int pool[] = {-3, -1, 0, 1, 2, 3, 4, 5, 7, 10, 99, 100, 1000, 1005, 1010, 1017, 20000};
        return std::to_string(pool[pick(sizeof pool / sizeof pool[0])]);
    }
    case Kind::Dec:
    case Kind::Real: {
        static const char* const pool[] = {"0",    "-1",   "0.5",   "-0.5", "2.75",
                                           "4990", "1550", "-1550", "8000", "99999"};
        return pool[pick(sizeof pool / sizeof pool[0])];
    }
    case Kind::Text: {
        static const char* const pool[] = {"",       "A",         "a",   "Oslo", "OSLO", "oslo",
                                           "London", "z",         "C05", "c05",  "P1",   "open",
                                           "it's",   "Anna Berg", "An",  "anna", "red%", "x_y"};
        return pool[pick(sizeof pool / sizeof pool[0])];
    }
    case Kind::Date: {
        static const char* const pool[] = {"2023-06-15", "2024-04-01", "2024-02-29", "2000-01-01",
                                           "2030-12-31", "2019-03-01", "2024-01-05"};
        return pool[pick(sizeof pool / sizeof pool[0])];
    }
    }
    return "0";
}

Sql Generator::literal(Kind kind, Context context) {
    std::string v = value_of(kind);
    Literal l;
    l.kind = kind == Kind::Text ? 'T' : kind == Kind::Date ? 'D' : 'N';
    if (kind == Kind::Text) {
        l.engine = l.oracle = quoted(v);
        if (context == Context::Compare || context == Context::Pattern) {
            l.binds = {{'T', written(v)}, {'C', written(v)}};
            l.null_letters = context == Context::Pattern ? "TC" : kAllLetters;
            // A string meets only strings: a number or a date parameter is a type clash, NULL or not.
            if (context == Context::Compare)
                l.clash_letters = "IRDHSBYMFNPAG";
        }
        return add_literal(l);
    }
    if (kind == Kind::Date) {
        l.engine = "{d '" + v + "'}";
        l.oracle = "'" + v + "'";
        if (context == Context::Compare) {
            l.binds = {{'D', v}, {'T', v}, {'S', v + " 00:00:00"}};
            l.null_letters = kAllLetters;
        }
        return add_literal(l);
    }
    if (context == Context::Arith && kind != Kind::Int) {
        // A parameter in its place takes its description from its partner, which may be an
        // integer: the value is mostly a whole one, which such a result column holds, and
        // deliberately sometimes a fraction or a whole number beyond the integer range, which
        // it refuses.
        int r = pick(100);
        double d = std::strtod(v.c_str(), nullptr);
        if (r < 70 && std::fabs(d) < 1e9)
            v = std::to_string(static_cast<long long>(std::trunc(d)));
        else if (r < 80)
            v = pick(2) == 0 ? "3000000000" : "-2147483649";
    }
    // A number: as the engine reads it (an integer text is an Int literal, else a Double).
    l.engine = l.oracle = v;
    long long n = 0;
    bool integer_text = integral(v, &n);
    bool whole = integer_text && std::llabs(n) <= 2147483647LL;
    double d = std::strtod(v.c_str(), nullptr);
    if (context == Context::Compare) {
        // The same value in every type that holds it exactly.
        l.binds = {{'R', v}, {'T', v}, {'N', v}, {'F', v}, {'P', v}, {'C', v}};
        if (whole)
            l.binds.insert(l.binds.end(), {{'I', v}, {'G', v}});
        if (whole && std::llabs(n) < 32768)
            l.binds.push_back({'M', v});
        if (whole && n >= -128 && n <= 127)
            l.binds.push_back({'Y', v});
        if (static_cast<double>(static_cast<float>(d)) == d)
            l.binds.push_back({'A', v});
        l.null_letters = kAllLetters;
    } else if (context == Context::Arith) {
        // In arithmetic a parameter takes the literal's own type; a whole number of a double's
        // kind is written as a double, so that the expression's type is the one generated.
        bool dbl = kind != Kind::Int;
        if (dbl && integer_text)
            l.engine = l.oracle = v + ".0";
        l.binds = {{dbl ? 'R' : 'I', v}};
        l.arithmetic = true;
        l.null_letters = dbl ? "R" : "I";
    }
    return add_literal(l);
}

Generator::Expr Generator::column(Kind kind, bool outer_levels) {
    int level = static_cast<int>(levels_.size()) - 1;
    if (outer_levels && !inner_only_ && level > 0 && chance(40))
        level = pick(level);
    return column_of(kind, level);
}

Generator::Expr Generator::column_of(Kind kind, int level) {
    bool outer = level != static_cast<int>(levels_.size()) - 1;
    std::vector<std::pair<const Ref*, const Column*>> found;
    for (const Ref& r : levels_[level].refs) {
        // A subquery refers to no table an outer join may extend with NULLs: the engine answers
        // such a subquery NULL without running it while that table has no row.
        if ((outer || no_nullable_) && r.nullable)
            continue;
        for (const Column& c : columns_of(r))
            if (c.kind == kind || (kind == Kind::Dec && c.kind == Kind::Real))
                found.push_back({&r, &c});
    }
    Expr e;
    e.kind = kind;
    if (found.empty())
        return e;
    auto [ref, col] = found[pick(static_cast<int>(found.size()))];
    e.sql = same(ref->alias + "." + col->name);
    e.kind = col->kind;
    if (ref->nullable || col->kind == Kind::Date)
        e.nulls.push_back(e.sql);
    return e;
}

Generator::Expr Generator::expr(Kind kind, int depth) {
    if (kind == Kind::Text)
        return text_expr(depth);
    if (kind == Kind::Date) {
        if (depth > 0 && chance(10))
            return if_expr(kind, depth);
        Expr e = column(Kind::Date, true);
        if (e.sql.engine.empty())
            e.sql = literal(Kind::Date, Context::Fixed);
        return e;
    }
    return number_expr(kind, depth);
}

Generator::Expr Generator::text_expr(int depth) {
    if (depth > 0 && chance(6))
        return if_expr(Kind::Text, depth);
    int r = depth <= 0 ? 0 : pick(14);
    if (r < 7) {
        Expr e = column(Kind::Text, true);
        if (e.sql.engine.empty())
            e.sql = literal(Kind::Text, Context::Fixed);
        e.kind = Kind::Text;
        return e;
    }
    Expr a = text_expr(depth - 1);
    Expr out = a;
    std::string n = std::to_string(pick(6));
    std::string start = std::to_string(1 + pick(5));
    switch (r) {
    case 7: {
        bool up = chance(50);
        out.sql = Sql{up ? "UCASE(" : "LCASE(", up ? "upper(" : "lower("} + a.sql + ")";
        break;
    }
    case 8:
        out.sql = Sql{"LEFT(", "substr("} + a.sql + Sql{", ", ", 1, "} + count_literal(n) + ")";
        break;
    case 9:
        // RIGHT keeps the last n bytes, the whole text when it is shorter.
        out.sql = Sql{"RIGHT(" + a.sql.engine + ", " + n + ")",
                      "substr(" + a.sql.oracle + ", max(length(" + a.sql.oracle + ") - " + n + " + 1, 1))"};
        break;
    case 10:
        out.sql = Sql{"SUBSTRING(", "substr("} + a.sql + ", " + count_literal(start) + ", " +
                  count_literal(n) + ")";
        break;
    case 11: {
        // The trims remove blanks only.
        bool left = chance(50);
        out.sql = Sql{left ? "LTRIM(" : "RTRIM(", left ? "ltrim(" : "rtrim("} + a.sql + ", ' ')";
        out.sql.engine = (left ? "LTRIM(" : "RTRIM(") + a.sql.engine + ")";
        break;
    }
    case 12: {
        Expr b = text_expr(depth - 1);
        out.sql = "(" + a.sql + Sql{" & ", " || "} + b.sql + ")";
        out.nulls.insert(out.nulls.end(), b.nulls.begin(), b.nulls.end());
        break;
    }
    default: {
        static const char* const from[] = {"a", "n", "O", "e", " "};
        static const char* const to[] = {"o", "", "0", "ee", "_"};
        out.sql = "REPLACE(" + a.sql + ", '" + from[pick(5)] + "', '" + to[pick(5)] + "')";
        break;
    }
    }
    return out;
}

Generator::Expr Generator::number_expr(Kind kind, int depth) {
    bool dec = kind != Kind::Int;
    if (depth > 0 && chance(6))
        return if_expr(kind, depth);
    int r = depth <= 0 ? pick(6) : pick(13);
    if (r < 5) {
        Expr e = column(dec ? Kind::Dec : Kind::Int, true);
        if (!e.sql.engine.empty())
            return e;
        r = 5;
    }
    Expr out;
    out.kind = dec ? Kind::Dec : Kind::Int;
    if (r == 5) {
        out.sql = literal(dec ? Kind::Dec : Kind::Int, Context::Arith);
        return out;
    }
    if (r <= 8) {
        // + - *: a double on either side makes a double.
        Expr a = number_expr(kind, depth - 1);
        Expr b = number_expr(dec && chance(50) ? Kind::Int : kind, depth - 1);
        const char* op = r == 6 ? " + " : r == 7 ? " - " : " * ";
        one_parameter_of(a.sql, b.sql);
        out.sql = "(" + a.sql + op + b.sql + ")";
        out.nulls = a.nulls;
        out.nulls.insert(out.nulls.end(), b.nulls.begin(), b.nulls.end());
        return out;
    }
    if (r == 9) {
        // Division by a literal that is never 0: an Int by an Int truncates toward zero on both sides.
        Expr a = number_expr(kind, depth - 1);
        static const char* const divisors[] = {"2", "3", "-2", "7", "10"};
        out.sql = "(" + a.sql + " / " + divisors[pick(5)] + ")";
        out.nulls = a.nulls;
        return out;
    }
    if (r == 10) {
        Expr a = number_expr(kind, depth - 1);
        out.sql = "(-(" + a.sql + "))"; // "--" would open a comment in SQLite
        out.nulls = a.nulls;
        return out;
    }
    if (dec) {
        Expr a = number_expr(Kind::Dec, depth - 1);
        static const char* const factors[] = {"0.5", "1.5", "-2.25", "100"};
        out.sql = "(" + a.sql + " * " + factors[pick(4)] + ")";
        out.nulls = a.nulls;
        return out;
    }
    // The string functions that give numbers are never NULL: a NULL text gives 0.
    Expr t = text_expr(depth - 1);
    if (r == 11) {
        out.sql =
            Sql{"LENGTH(" + t.sql.engine + ")", "coalesce(length(rtrim(" + t.sql.oracle + ", ' ')), 0)"};
    } else if (chance(50)) {
        static const char* const finds[] = {"a", "n", "e", "", "O", "1"};
        std::string f = finds[pick(6)];
        out.sql = Sql{"LOCATE('" + f + "', " + t.sql.engine + ")",
                      "coalesce(instr(" + t.sql.oracle + ", '" + f + "'), 0)"};
    } else {
        out.sql = Sql{"ASCII(" + t.sql.engine + ")", "coalesce(unicode(" + t.sql.oracle + "), 0)"};
    }
    return out;
}

Sql Generator::count_literal(const std::string& n) {
    // A count or position of a string function, which a parameter of a small integer type may give.
    Literal l;
    l.engine = l.oracle = n;
    l.kind = 'N';
    l.binds = {{'I', n}, {'M', n}, {'Y', n}};
    return add_literal(l);
}

Generator::Expr Generator::integer_beside_double() {
    Expr c = column(Kind::Int, false);
    if (c.sql.engine.empty() || c.kind != Kind::Int)
        return Expr{};
    Sql lit = literal(Kind::Dec, Context::Arith);
    static const char* const ops[] = {" + ", " - ", " * "};
    const char* op = ops[pick(3)];
    Expr out = c;
    out.kind = Kind::Dec;
    out.sql = chance(50) ? "(" + c.sql + op + lit + ")" : "(" + lit + op + c.sql + ")";
    return out;
}

Generator::Expr Generator::integer_at_edge() {
    Expr c = column(Kind::Int, false);
    if (c.sql.engine.empty() || c.kind != Kind::Int)
        return Expr{};
    static const char* const edges[] = {"2147483647", "-2147483647", "2147483600", "-2147483600",
                                        "46341",      "65536",       "1000000"};
    std::string v = edges[pick(7)];
    Literal l;
    l.engine = l.oracle = v;
    l.kind = 'N';
    l.binds = {{'I', v}};
    l.null_letters = "I";
    l.arithmetic = true;
    Sql lit = add_literal(l);
    static const char* const ops[] = {" + ", " - ", " * "};
    const char* op = ops[pick(3)];
    bool first = chance(50);
    Sql a = first ? c.sql : lit, b = first ? lit : c.sql;
    Expr out = c;
    out.sql = Sql{"(" + a.engine + op + b.engine + ")", "i32(" + a.oracle + op + b.oracle + ")"};
    return out;
}

void Generator::one_parameter_of(const Sql& a, const Sql& b) {
    // An operand without a column may be a placeholder alone, or one under a sign.
    auto columnless = [](const Sql& s) { return s.engine.find('.') == std::string::npos; };
    if (!columnless(a) || !columnless(b))
        return;
    for (int i : literals_in(a.engine)) {
        literals_[i].binds.clear();
        literals_[i].null_letters.clear();
    }
}

Sql Generator::or_nulls(const std::vector<Sql>& nulls) {
    if (nulls.empty())
        return same("1 = 0");
    std::vector<Sql> parts;
    for (const Sql& n : nulls)
        parts.push_back(n + " IS NULL");
    return "(" + join(parts, " OR ") + ")";
}

} // namespace sql_random
