// The predicate nodes evaluated over rows: the case tables of the comparisons and of BETWEEN, IN
// and IS NULL.
#include <gtest/gtest.h>

#include "expr/harness/case_file.h"

TEST(PredicateCases, Comparisons) {
    expr_test::run_case_file("compare_ops.txt");
}

TEST(PredicateCases, BetweenInIsNull) {
    expr_test::run_case_file("predicates.txt");
}
