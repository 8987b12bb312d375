vrex_add_bench(codec DEPS vrex_dbproto)
