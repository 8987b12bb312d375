// The client handler's requests to the listener without a mapped segment, and the registration
// payload.
#include <gtest/gtest.h>

#include <string>

#include "server/process/child_link.h"
#include "support/trace_capture.h"

namespace {

std::string Field(const unsigned char* payload, int offset, int size) {
    return std::string(reinterpret_cast<const char*>(payload) + offset, static_cast<size_t>(size));
}

// Each text is cut to its field minus the terminating NUL and the rest is zero.
TEST(ChildLink, RegistrationPayload) {
    unsigned char payload[IPC_PAYLOAD_SIZE];
    std::string addr(100, 'a'), name = "host.example", platform(30, 'p');
    ipc_child_payload(payload, addr.c_str(), name.c_str(), platform.c_str());
    EXPECT_EQ(Field(payload, 0, 80), std::string(79, 'a') + '\0');
    EXPECT_EQ(Field(payload, 80, 80), name + std::string(80 - name.size(), '\0'));
    EXPECT_EQ(Field(payload, 160, 24), std::string(23, 'p') + '\0');
}

// Without a segment there is nobody to tell: requests succeed and do nothing.
TEST(ChildLink, RequestsWithoutSegment) {
    vrex_test::TraceCapture trace("D3");
    EXPECT_FALSE(child_segment_mapped());
    EXPECT_EQ(register_child("10.1.2.3", "peer", "LINUX"), 0);
    EXPECT_EQ(register_login("anne"), 0);
    unsigned char payload[IPC_PAYLOAD_SIZE] = {};
    EXPECT_EQ(ipc_request(7, payload), 0);
    ASSERT_EQ(trace.lines().size(), 1u);
    EXPECT_NE(trace.lines()[0].find(", peer_addr=10.1.2.3, peer_name=\"peer\", platform=\"LINUX\")"),
              std::string::npos);
    EXPECT_EQ(trace.lines()[0].rfind("D3: register_child(process=", 0), 0u);
}

} // namespace
