vrex_add_bench(expr_like DEPS vrex_expr)
