vrex_add_bench(expr_predicates DEPS vrex_expr)
