// The client handler's link to the listener (see child_link.h).
#include "server/process/child_link.h"

#include <unistd.h>

#include <cstring>

#include "common/gdebug.h"

namespace {

void* g_key_area = nullptr;
bool g_segment_mapped = false;

void put_text(unsigned char* payload, int offset, int size, const char* text) {
    if (text == nullptr)
        return;
    size_t n = strnlen(text, static_cast<size_t>(size - 1));
    std::memcpy(payload + offset, text, n);
}

} // namespace

int ipc_request(int type, const unsigned char payload[IPC_PAYLOAD_SIZE]) {
    (void)type;
    (void)payload;
    // Only a client handler with a mapped segment has a listener to ask; a session served
    // without one has nobody to tell.
    if (!g_segment_mapped)
        return 0;
    return -1;
}

void ipc_child_payload(unsigned char payload[IPC_PAYLOAD_SIZE], const char* peer_address,
                       const char* peer_name, const char* platform) {
    std::memset(payload, 0, IPC_PAYLOAD_SIZE);
    put_text(payload, IPC_PEER_ADDR_OFFSET, IPC_PEER_ADDR_SIZE, peer_address);
    put_text(payload, IPC_PEER_NAME_OFFSET, IPC_PEER_NAME_SIZE, peer_name);
    put_text(payload, IPC_PLATFORM_OFFSET, IPC_PLATFORM_SIZE, platform);
}

int register_child(const char* peer_address, const char* peer_name, const char* platform) {
    gdebug_printf(GDEBUG_PROCESS, 3,
                  "register_child(process=%d, peer_addr=%s, peer_name=\"%s\", platform=\"%s\")",
                  static_cast<int>(getpid()), peer_address ? peer_address : "", peer_name ? peer_name : "",
                  platform ? platform : "");
    unsigned char payload[IPC_PAYLOAD_SIZE];
    ipc_child_payload(payload, peer_address, peer_name, platform);
    return ipc_request(IPC_REGISTER_CHILD, payload);
}

int register_login(const char* login) {
    unsigned char payload[IPC_PAYLOAD_SIZE] = {};
    put_text(payload, IPC_LOGIN_OFFSET, IPC_LOGIN_SIZE, login);
    return ipc_request(IPC_REGISTER_LOGIN, payload);
}

void* child_key_area() {
    return g_key_area;
}

void child_set_key_area(void* area) {
    g_key_area = area;
}

bool child_segment_mapped() {
    return g_segment_mapped;
}
