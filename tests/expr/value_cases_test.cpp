// The case tables of the values, each run through the postfix harness.
#include <gtest/gtest.h>

#include "expr/harness/case_file.h"

namespace {

// Only the table is named here, so a failing row has to be looked up in the text file, and a new
// case needs no change to this code.
TEST(ValueCases, Compare) {
    expr_test::run_case_file("compare.txt");
}

TEST(ValueCases, NullOperations) {
    expr_test::run_case_file("nulls.txt");
}

TEST(ValueCases, Getters) {
    expr_test::run_case_file("getters.txt");
}

TEST(ValueCases, AssignAndSetResult) {
    expr_test::run_case_file("assign.txt");
}

TEST(ValueCases, ConvertAndCopy) {
    expr_test::run_case_file("convert.txt");
}

TEST(ValueCases, Texts) {
    expr_test::run_case_file("text.txt");
}

TEST(ValueCases, Arithmetic) {
    expr_test::run_case_file("arith.txt");
}

TEST(ValueCases, ArithmeticOverEveryPairOfKinds) {
    expr_test::run_case_file("arith_matrix.txt");
}

TEST(ValueCases, Concatenation) {
    expr_test::run_case_file("cat.txt");
}

// A suite name of its own lets the operator tables be run or filtered apart from the value tables.
TEST(OperatorCases, ArithmeticNodes) {
    expr_test::run_case_file("operators.txt");
}

TEST(OperatorCases, LogicalNodes) {
    expr_test::run_case_file("logic.txt");
}

} // namespace
