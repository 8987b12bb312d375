vrex_add_bench(expr_datefmt DEPS vrex_expr)
