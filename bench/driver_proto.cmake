vrex_add_bench(driver_proto DEPS vrex_driver)
