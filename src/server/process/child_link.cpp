// The client handler's link to the listener (see child_link.h).
#include "server/process/child_link.h"

#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "common/gdebug.h"
#include "platform/ipc.h"
#include "server/config/config.h"
#include "server/process/login_throttle.h"
#include "server/process/shared_segment.h"
#include "server/session/vrex_binding.h"

namespace {

void* g_key_area = nullptr;
bool g_segment_mapped = false;
SegmentHeader* g_header = nullptr;
pthread_mutex_t* g_mutex = nullptr;
uint32_t g_child_id = 0;
// The session's peer as registered, for the log lines of a session (empty before the handshake).
char g_peer_address[IPC_PEER_ADDR_SIZE] = "";

void put_text(unsigned char* payload, int offset, int size, const char* text) {
    if (text == nullptr)
        return;
    size_t n = strnlen(text, static_cast<size_t>(size - 1));
    std::memcpy(payload + offset, text, n);
}

} // namespace

int ipc_request(int type, const unsigned char payload[IPC_PAYLOAD_SIZE]) {
    // Only a client handler with a mapped segment has a listener to ask; a session served
    // without one has nobody to tell.
    if (!g_segment_mapped)
        return 0;
    // A holder that died left at most a half-written request, which this one overwrites.
    int rc = platform_mutex_lock(g_mutex, IPC_WAIT_MS);
    if (rc != PLATFORM_LOCK_OK && rc != PLATFORM_LOCK_OWNER_DIED)
        return -1;
    int parent_event = static_cast<int>(g_header->parent_event);
    int child_event = static_cast<int>(g_header->child_event);
    // An answer to an earlier request that gave up waiting must not pass for this one's.
    platform_event_reset(child_event);
    g_header->type = type;
    g_header->child_id = g_child_id;
    g_header->result = -1;
    std::memcpy(g_header->payload, payload, IPC_PAYLOAD_SIZE);
    int result = -1;
    if (platform_event_set(parent_event) == 0 && platform_event_wait(child_event, IPC_WAIT_MS) == 1) {
        platform_event_reset(child_event);
        result = g_header->result;
    }
    platform_mutex_unlock(g_mutex);
    return result;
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
    std::memcpy(g_peer_address, payload + IPC_PEER_ADDR_OFFSET, IPC_PEER_ADDR_SIZE);
    return ipc_request(IPC_REGISTER_CHILD, payload);
}

int register_login(const char* login) {
    unsigned char payload[IPC_PAYLOAD_SIZE] = {};
    put_text(payload, IPC_LOGIN_OFFSET, IPC_LOGIN_SIZE, login);
    return ipc_request(IPC_REGISTER_LOGIN, payload);
}

bool dsn_refusal_reasons_wanted(const char* dsn) {
    // A connection may read its data source twice (at the handshake and at the login).
    static std::string asked;
    if (asked == dsn)
        return false;
    asked = dsn;
    if (!g_segment_mapped)
        return true;
    unsigned char payload[IPC_PAYLOAD_SIZE] = {};
    put_text(payload, IPC_DSN_OFFSET, IPC_DSN_SIZE, dsn);
    const int rc = ipc_request(IPC_DSN_INVALID, payload);
    return rc < 0 || rc == IPC_LOG_REASONS;
}

int32_t ipc_login_refusal(int64_t retry_ms) {
    constexpr int64_t MS_PER_SECOND = 1000;
    constexpr int64_t MOST = 1000000;
    const int64_t seconds = std::clamp<int64_t>((retry_ms + MS_PER_SECOND - 1) / MS_PER_SECOND, 1, MOST);
    return static_cast<int32_t>(IPC_LOGIN_REFUSED - seconds);
}

int ipc_login_retry_seconds(int64_t result) {
    return static_cast<int>(std::max<int64_t>(IPC_LOGIN_REFUSED - result, 1));
}

int64_t report_login_attempt(const char* peer_address, const char* user) {
    const char* peer = peer_address != nullptr ? peer_address : "";
    const char* name = user != nullptr ? user : "";
    if (!g_segment_mapped) {
        // Sessions served in this process count their peers' attempts here.
        const Config* config = Vrex::GetConfig();
        if (config == nullptr)
            return 0;
        int64_t retry_ms = 0;
        const int64_t delay = login_throttle().Attempt(peer, name, login_throttle_now_ms(),
                                                       login_throttle_settings(*config), &retry_ms);
        return delay == LoginThrottle::REFUSED ? ipc_login_refusal(retry_ms) : delay;
    }
    unsigned char payload[IPC_PAYLOAD_SIZE];
    ipc_child_payload(payload, peer, name, nullptr);
    const int result = ipc_request(IPC_LOGIN_ATTEMPT, payload);
    return result > 0 || ipc_login_refused(result) ? result : 0;
}

LoginThrottle::Outcome login_outcome(int how) {
    if (how == IPC_LOGIN_PASSED)
        return LoginThrottle::Outcome::Passed;
    if (how == IPC_LOGIN_WITHDRAWN)
        return LoginThrottle::Outcome::Withdrawn;
    return LoginThrottle::Outcome::Failed;
}

void report_login_end(const char* peer_address, const char* user, int how) {
    const char* peer = peer_address != nullptr ? peer_address : "";
    const char* name = user != nullptr ? user : "";
    if (!g_segment_mapped) {
        login_throttle().End(peer, name, login_outcome(how));
        return;
    }
    unsigned char payload[IPC_PAYLOAD_SIZE];
    ipc_child_payload(payload, peer, name, nullptr);
    ipc_request(how, payload);
}

const char* child_peer_address() {
    return g_peer_address;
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

void child_set_channel(const SharedSegment* segment, uint32_t child_id) {
    g_header = segment != nullptr ? segment->header : nullptr;
    g_mutex = segment != nullptr ? segment->mutex : nullptr;
    g_child_id = child_id;
    g_segment_mapped = segment != nullptr;
}
