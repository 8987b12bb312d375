vrex_add_bench(driver_trace DEPS vrex_driver)
