// Test helper: a connected loopback socket pair made through the TCP layer itself
// (listener on a port chosen at run time, client by net_connect, server side by net_accept).
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "common/tcputil.h"

namespace vrex_test {

struct LoopbackPair {
    int listener = -1;
    int client = -1;
    int server = -1;
    uint16_t port = 0;

    // host is "127.0.0.1" or "[::1]"; returns false when that family cannot listen here.
    bool open(const char* host = "127.0.0.1", int family_flag = NET_LISTEN_IPV4) {
        if (net_startup() != 0)
            return false;
        listener = net_setup_listen(host, "0", family_flag);
        if (listener < 0)
            return false;
        char text[128];
        if (net_local_addr(listener, NET_ADDR_NUMERICHOST, &port, text, sizeof text) == nullptr)
            return false;
        std::string server_text = std::string(host) + ":" + std::to_string(port);
        client = net_connect(server_text.c_str(), "1");
        if (client < 0)
            return false;
        server = net_accept(listener);
        return server >= 0;
    }
    ~LoopbackPair() {
        net_disconnect(client);
        net_disconnect(server);
        net_disconnect(listener);
    }
};

} // namespace vrex_test
