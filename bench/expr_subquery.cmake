vrex_add_bench(expr_subquery DEPS vrex_expr)
