vrex_add_bench(expr_eval DEPS vrex_expr)
