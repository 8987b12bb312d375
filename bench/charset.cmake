vrex_add_bench(charset DEPS vrex_common)
