vrex_add_bench(engine_parse DEPS vrex_engine)
