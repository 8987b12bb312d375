vrex_add_bench(expr_cache DEPS vrex_expr)
