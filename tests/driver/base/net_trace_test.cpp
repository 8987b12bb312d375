// The TCP layer's lines land in the driver's trace under letter N once the trace is set up.
#include <gtest/gtest.h>

#include <string>

#include "common/tcputil.h"
#include "driver/base/trace.h"
#include "support/env_guard.h"
#include "support/temp_dir.h"

namespace {

TEST(DriverNetTrace, TcpLinesGoToLetterN) {
    vrex_test::TempDir dir("vrexnet");
    const std::string log = dir.file("net.log");
    vrex_test::EnvGuard env;
    env.set("VREX_LOG_FLAGS", "N2");
    env.set("VREX_LOG_FILE", log.c_str());
    vrexdrv::dbg_init();
    net_free_addrlist(net_getaddrinfo("127.0.0.1", "1", NET_GAI_NUMERICHOST | NET_GAI_NUMERICSERV));
    vrexdrv::dbg_open("", nullptr);
    net_set_trace_sink(nullptr);
    const std::string text = vrex_test::read_file(log);
    EXPECT_NE(text.find("N2: net_getaddrinfo(127.0.0.1,1)"), std::string::npos) << text;
}

} // namespace
