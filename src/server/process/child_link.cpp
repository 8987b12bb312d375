// The client handler's link to the listener (see child_link.h).
#include "server/process/child_link.h"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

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

// The number of the session's last login attempt.
uint32_t g_attempt = 0;
// Ends of login attempts the listener has not taken yet, oldest first.
struct PendingEnd {
    int type;
    std::array<unsigned char, IPC_PAYLOAD_SIZE> payload;
};
std::vector<PendingEnd> g_pending_ends;

// A round of child_link_finish that failed sooner than this waits the rest before the next.
constexpr int FINISH_ROUND_MS = 250;

// One request and its answer: true with *result when the listener answered this very request
// within IPC_WAIT_MS; false when it did not (it may still act on it later, or never).
bool ipc_exchange(int type, const unsigned char payload[IPC_PAYLOAD_SIZE], int* result) {
    // A holder that died left at most a half-written request, which this one overwrites.
    int rc = platform_mutex_lock(g_mutex, IPC_WAIT_MS);
    if (rc != PLATFORM_LOCK_OK && rc != PLATFORM_LOCK_OWNER_DIED)
        return false;
    int parent_event = static_cast<int>(g_header->parent_event);
    int child_event = static_cast<int>(g_header->child_event);
    const uint32_t number = segment_next_request_number(segment_request_number(g_header));
    segment_set_request_number(g_header, 0);
    platform_event_reset(child_event);
    g_header->type = type;
    g_header->child_id = g_child_id;
    g_header->result = -1;
    std::memcpy(g_header->payload, payload, IPC_PAYLOAD_SIZE);
    segment_set_request_number(g_header, number);
    bool answered = false;
    if (platform_event_set(parent_event) == 0) {
        using Clock = std::chrono::steady_clock;
        const Clock::time_point until = Clock::now() + std::chrono::milliseconds(IPC_WAIT_MS);
        while (!answered) {
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(until - Clock::now()).count();
            if (left <= 0 || platform_event_wait(child_event, static_cast<int>(left)) != 1)
                break;
            platform_event_reset(child_event);
            // An answer to an earlier request that gave up waiting must not pass for this one's.
            if (segment_request_number(g_header) == (number | IPC_ANSWERED)) {
                *result = g_header->result;
                answered = true;
            }
        }
    }
    platform_mutex_unlock(g_mutex);
    return answered;
}

// Tells the listener the ends it has not taken yet, in order: true when none is left.
bool deliver_pending_ends() {
    while (!g_pending_ends.empty()) {
        int result = 0;
        // Any answer takes it, also one that the listener knows no such handler.
        if (!ipc_exchange(g_pending_ends.front().type, g_pending_ends.front().payload.data(), &result))
            return false;
        g_pending_ends.erase(g_pending_ends.begin());
    }
    return true;
}

// A login attempt's payload: peer, user and the attempt's number.
void login_payload(unsigned char payload[IPC_PAYLOAD_SIZE], const char* peer, const char* user) {
    ipc_child_payload(payload, peer, user, nullptr);
    std::memcpy(payload + IPC_ATTEMPT_NUMBER_OFFSET, &g_attempt, sizeof g_attempt);
}

} // namespace

int ipc_request(int type, const unsigned char payload[IPC_PAYLOAD_SIZE]) {
    // Only a client handler with a mapped segment has a listener to ask; a session served
    // without one has nobody to tell.
    if (!g_segment_mapped)
        return 0;
    int result = -1;
    return ipc_exchange(type, payload, &result) ? result : -1;
}

uint32_t ipc_attempt_number(const unsigned char payload[IPC_PAYLOAD_SIZE]) {
    uint32_t number = 0;
    std::memcpy(&number, payload + IPC_ATTEMPT_NUMBER_OFFSET, sizeof number);
    return number;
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

int64_t report_login_attempt(const char* peer_address, const char* user, bool* unasked) {
    const char* peer = peer_address != nullptr ? peer_address : "";
    const char* name = user != nullptr ? user : "";
    if (unasked != nullptr)
        *unasked = false;
    const Config* config = Vrex::GetConfig();
    if (!g_segment_mapped) {
        // Sessions served in this process count their peers' attempts here.
        if (config == nullptr)
            return 0;
        int64_t retry_ms = 0;
        const int64_t delay = login_throttle().Attempt(peer, name, login_throttle_now_ms(),
                                                       login_throttle_settings(*config), &retry_ms);
        return delay == LoginThrottle::REFUSED ? ipc_login_refusal(retry_ms) : delay;
    }
    ++g_attempt;
    unsigned char payload[IPC_PAYLOAD_SIZE];
    login_payload(payload, peer, name);
    // The ends told before count first, so that this attempt's delay knows them.
    int result = 0;
    if (deliver_pending_ends() && ipc_exchange(IPC_LOGIN_ATTEMPT, payload, &result))
        return result > 0 || ipc_login_refused(result) ? result : 0;
    // No answer is no leave to check at once: the attempt waits as a counted failure would, and
    // its end counts once the listener takes it.
    if (unasked != nullptr)
        *unasked = true;
    return config != nullptr ? LoginThrottle::UnaskedDelay(login_throttle_settings(*config)) : 0;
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
    PendingEnd end{how, {}};
    login_payload(end.payload.data(), peer, name);
    g_pending_ends.push_back(end);
    if (!deliver_pending_ends())
        gdebug_printf(GDEBUG_PROCESS, 9,
                      "The listener did not answer in time: the end of the login attempt of %s is told later",
                      peer);
}

void child_link_finish() {
    if (!g_segment_mapped || g_pending_ends.empty())
        return;
    // Told later than the quiet period after which the throttle forgets a failure, an end would
    // count for nothing: a listener that answers no more (its answering thread gone) holds no
    // handler longer than that.
    const Config* config = Vrex::GetConfig();
    const int64_t forget_ms = config != nullptr ? login_throttle_settings(*config).forget_ms : 0;
    using Clock = std::chrono::steady_clock;
    const Clock::time_point until = Clock::now() + std::chrono::milliseconds(forget_ms);
    for (;;) {
        const Clock::time_point round = Clock::now();
        if (deliver_pending_ends())
            return;
        if (round >= until)
            break;
        std::this_thread::sleep_until(round + std::chrono::milliseconds(FINISH_ROUND_MS));
    }
    gdebug_printf(GDEBUG_PROCESS, 0,
                  "The listener did not take how %zu login attempt(s) of %s ended within %lld s: not told",
                  g_pending_ends.size(), g_peer_address, static_cast<long long>(forget_ms / 1000));
}

size_t child_link_pending_ends() {
    return g_pending_ends.size();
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
