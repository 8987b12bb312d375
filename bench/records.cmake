vrex_add_bench(records DEPS vrex_dbclient)
