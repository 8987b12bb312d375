vrex_add_bench(expr_stringfmt DEPS vrex_expr)
