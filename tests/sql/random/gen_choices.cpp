// The generator's choices between aggregates (see generator.h): IF and IFNULL whose values are
// aggregates, so that the value read at the end of a group may come from a branch that earlier
// rows did not take; the choice stands in grouped queries, in aggregates over a whole set and over
// FROM subqueries, which may deliver no row at all.
#include "random/generator.h"

namespace sql_random {

namespace {

const char* const kOps[] = {"=", "<>", "<", "<=", ">", ">="};

} // namespace

Sql Generator::aggregate_choice(Kind* kind) {
    Kind k = Kind::Int;
    Sql a = aggregate(&k);
    // The other value: an aggregate of the very kind (an integer beside a scaled number would
    // change the result's type), else the first one again.
    Sql b = a;
    for (int i = 0; i < 4; ++i) {
        Kind kb = Kind::Int;
        Sql c = aggregate(&kb);
        if (kb == k) {
            b = c;
            break;
        }
    }
    *kind = k;
    if (chance(35)) // MIN and MAX over no rows or over NULLs alone are NULL: the second one counts
        return Sql{"IFNULL(", "ifnull("} + a + ", " + b + ")";
    // The condition compares an aggregate with a literal or with another aggregate of its kind;
    // an unknown one chooses the second value, as SQLite's CASE does.
    Kind kc = Kind::Int;
    Sql c = aggregate(&kc);
    Kind family = kc == Kind::Real ? Kind::Dec : kc;
    Sql other;
    if (chance(40)) {
        Kind kd = Kind::Int;
        Sql d = aggregate(&kd);
        if (kd == kc)
            other = d;
    }
    if (other.engine.empty())
        other = literal(family, Context::Compare);
    Sql cond = "(" + c + " " + kOps[pick(6)] + " " + other + ")";
    return Sql{"IF(" + cond.engine + ", " + a.engine + ", " + b.engine + ")",
               "(CASE WHEN " + cond.oracle + " THEN " + a.oracle + " ELSE " + b.oracle + " END)"};
}

} // namespace sql_random
