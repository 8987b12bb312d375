// The random statement generator: from a seed, queries over the MART fixture written at once in the
// engine's SQL and in SQLite's, where the engine's meaning differs from SQLite's the oracle's side
// is written to mean what the engine's does. Selections, joins along every path and outer joins,
// predicates of every kind, subqueries nested and correlated to any enclosing level, grouping with
// DISTINCT aggregates and HAVING, ORDER BY, UNION and UNION ALL; IF, IFNULL, XOR, subqueries
// holding UNION, GROUP BY or DISTINCT and standing in HAVING, ON and select lists, and views.
//
// Threads: one generator per thread.
#pragma once

#include <random>
#include <string>
#include <vector>

#include "random/schema.h"
#include "random/text.h"

namespace sql_random {

// A generated query with what the checks need besides its text.
struct Statement {
    std::string shape; // plain, grouped, aggregate, union
    Sql text;
    std::vector<Literal> literals;
    bool ordered = false; // ORDER BY fixes the order of the rows
    bool oracle = true;   // the oracle's side means what the engine's does

    // A plain query (no grouping, no union) can be split by a condition: its parts, the
    // condition p, "p is unknown" written as a condition, and a numeric column to aggregate.
    bool splittable = false;
    Sql select, from, where; // where: empty when none
    Sql p, p_unknown;
    Sql measure;
};

class Generator {
  public:
    explicit Generator(const Samples& samples) : samples_(samples) {}
    // The statement of number index of a seed: the same pair always gives the same statement.
    Statement make(unsigned seed, int index);
    // Only statements over FROM subqueries (gen_derived.cpp) from now on.
    void set_derived_only(bool on) { derived_only_ = on; }

  private:
    // A table in scope: its alias, its name, and whether an outer join may extend it with NULLs.
    struct Ref {
        std::string alias;
        std::string table;
        bool nullable = false;
    };
    // One query level: the tables its FROM names.
    struct Level {
        std::vector<Ref> refs;
    };
    // An expression: its text, kind, and the column references whose NULL makes it NULL.
    struct Expr {
        Sql sql;
        Kind kind = Kind::Int;
        std::vector<Sql> nulls;
    };
    // A condition, and (simple: without subqueries) the condition "it is unknown", two-valued.
    struct Pred {
        Sql sql;
        Sql unknown;
        bool simple = true;
    };
    // A FROM clause: its text, its tables, and the join conditions that go to the WHERE clause.
    struct From {
        Sql sql;
        std::vector<Ref> refs;
        std::vector<Sql> joins;
    };

    int pick(int n);          // 0 .. n-1
    bool chance(int percent); // true percent times of 100

    // Literals: a value of a kind, written for the context it stands in.
    enum class Context { Compare, Arith, Pattern, Fixed };
    Sql literal(Kind kind, Context context);
    Sql add_literal(Literal l);
    std::string sample(const std::string& key);
    std::string value_of(Kind kind);

    // A column of a kind from the innermost level, or (outer_levels) sometimes an enclosing one;
    // empty text when that level has none.
    Expr column(Kind kind, bool outer_levels);
    Expr column_of(Kind kind, int level);
    // Appends a condition of a column of this level against one of an enclosing level.
    void correlate(std::vector<Sql>* parts);
    Expr expr(Kind kind, int depth);
    Expr text_expr(int depth);
    Expr number_expr(Kind kind, int depth);
    // An integer column beside a double literal in + - or *: as a parameter, the literal is
    // described by its integer partner, so the result column is prepared as INTEGER; empty text
    // when no integer column is in scope.
    Expr integer_beside_double();
    Sql count_literal(const std::string& n);
    // An integer column with an integer near the edge of 32 bits in + - or *, which may leave the
    // range: the engine then refuses the statement, and so does the oracle's side (i32).
    Expr integer_at_edge();
    Pred pred(int depth, bool subqueries);
    Pred comparison();
    Pred between();
    Pred in_list();
    Pred like();
    Pred is_null();
    Pred subquery(int depth);
    Sql or_nulls(const std::vector<Sql>& nulls);

    // A FROM clause of up to most tables (first: the first one's table, which then has an alias).
    From from(bool outer_joins, int most, const std::string& first = "");
    // A FROM entry's text: the table and its alias, or the table alone when known by its name.
    Sql entry(const Ref& r);
    Sql where(const From& f, int depth, bool subqueries);
    Sql aggregate(Kind* kind);
    Sql aggregate_of(Kind* kind);
    // IF or IFNULL choosing between aggregates (gen_choices.cpp); its kind in *kind.
    Sql aggregate_choice(Kind* kind);
    void no_parameters_without_column(const Sql& operand);
    // Two parameters never meet: an operator between two placeholders has no type. When neither
    // operand has a column, the first one's literals stay literals.
    void one_parameter_of(const Sql& a, const Sql& b);

    Statement plain();
    Statement grouped(bool group_by);
    Statement union_query();

    // FROM subqueries (gen_derived.cpp): each one's title and columns, known as a table is.
    struct Derived {
        std::string name;
        std::vector<Column> columns;
    };
    const std::vector<Column>& columns_of(const Ref& r);
    Expr reread(Kind kind);
    Expr reread_of(Expr a, bool others);
    Expr choice(Kind kind);
    Sql counted_lines(const Ref& r);
    // A query with below levels of FROM subqueries under it (none: over base tables); its text
    // in *text.
    Derived derived_query(int below, bool top, Sql* text);
    Statement derived();
    // The further forms (gen_forms.cpp). One SELECT of a subquery's set: its text, and (ungrouped)
    // the oracle's "SELECT 1 FROM ... WHERE ... AND " over its rows with its compared item.
    struct Segment {
        Sql sql;
        std::string rows;
        Sql item;
    };
    // The literals of text stay literals: never bound as parameters.
    void fixed_literals(const Sql& text);
    Expr if_expr(Kind kind, int depth);
    Sql quantified(const Sql& tested, int op, bool all, const std::string& rows, const Sql& item);
    Pred more_pred(int depth, bool subqueries);
    Segment segment(Kind family, bool grouped, bool correlated, int depth);
    Pred set_subquery(int depth);
    Sql scalar_item(Kind kind, const std::vector<Expr>& outer);
    // The views (gen_views.cpp): a query over them, joined to themselves, in subqueries.
    Statement view_query();
    // Names reached through a view inside subqueries over it: a table the view reads, by its
    // name, meaning the enclosing query's table, at one level and two; the view's name two levels
    // down, past a level that reads the view under an alias.
    Statement view_names_query();
    // A date text without its year beside a date of the innermost level: no day (a refusal
    // compared, NULL through CAST or CONVERT).
    Pred yearless_date();

    const Samples& samples_;
    std::mt19937 rng_;
    std::vector<Literal> literals_;
    std::vector<Level> levels_; // the query levels in scope, outermost first
    int aliases_ = 0;
    bool inner_only_ = false;      // column references from the innermost level only
    bool no_nullable_ = false;     // no column of a table an outer join may extend with NULLs
    std::string distinct_column_;  // the one column DISTINCT aggregates of a statement may use
    std::vector<Derived> derived_; // the FROM subqueries of the statement
    bool derived_only_ = false;
};

} // namespace sql_random
