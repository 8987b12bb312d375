// The listener's side of the request channel: ipc_response_thread answers one request at a time,
// recording what a client handler tells about its peer or login in that handler's child record.
#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <string>

#include "common/gdebug.h"
#include "platform/ipc.h"
#include "server/config/config.h"
#include "server/process/child_list.h"
#include "server/process/listener_config.h"
#include "server/process/listener_state.h"
#include "server/process/login_throttle.h"
#include "server/session/vrex_binding.h"

namespace {

// The stop flag is looked at this often while no request comes.
constexpr int STOP_POLL_MS = 250;

// A text of the payload into a record's field: cut at the payload field and at the record field,
// always terminated (the payload comes from another process).
void copy_text(char* dest, size_t dest_size, const unsigned char* payload, int offset, int size) {
    const char* text = reinterpret_cast<const char*>(payload + offset);
    size_t n = strnlen(text, static_cast<size_t>(size));
    if (n >= dest_size)
        n = dest_size - 1;
    std::memcpy(dest, text, n);
    dest[n] = '\0';
}

// Starts a login attempt of the payload's user from its peer: the delay it waits before its
// credentials are checked (ms), or a refusal (ipc_login_refusal). A handler sitting out a delay
// holds no place among those that MaxClients counts while it waits (child_list.h).
int32_t login_attempt(ChildRecord& child, const unsigned char* payload) {
    char peer[IPC_PEER_ADDR_SIZE];
    char user[IPC_PEER_NAME_SIZE];
    copy_text(peer, sizeof peer, payload, IPC_PEER_ADDR_OFFSET, IPC_PEER_ADDR_SIZE);
    copy_text(user, sizeof user, payload, IPC_PEER_NAME_OFFSET, IPC_PEER_NAME_SIZE);
    const int64_t now = login_throttle_now_ms();
    int64_t retry_ms = 0;
    const int64_t delay = login_throttle().Attempt(peer, user, now, listener_limits().throttle, &retry_ms);
    if (delay == LoginThrottle::REFUSED)
        return ipc_login_refusal(retry_ms);
    child.delay_until_ms = delay > 0 ? now + delay : 0;
    child.open_attempt = peer;
    child.open_attempt_user = user;
    return static_cast<int32_t>(std::min<int64_t>(delay, INT32_MAX));
}

// The handler's attempt ended so (type: IPC_LOGIN_PASSED, _FAILED or _WITHDRAWN).
void login_ended(ChildRecord& child, int type, const unsigned char* payload) {
    char peer[IPC_PEER_ADDR_SIZE];
    char user[IPC_PEER_NAME_SIZE];
    copy_text(peer, sizeof peer, payload, IPC_PEER_ADDR_OFFSET, IPC_PEER_ADDR_SIZE);
    copy_text(user, sizeof user, payload, IPC_PEER_NAME_OFFSET, IPC_PEER_NAME_SIZE);
    child.open_attempt.clear();
    child.open_attempt_user.clear();
    login_throttle().End(peer, user, login_outcome(type));
}

// The key of a data source's refusals: its section, which is found whatever the case (ASCII) of
// the name the client sent, so that no spelling of the name has an interval of its own.
std::string section_key(const char* dsn) {
    std::string key = dsn;
    for (char& c : key)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return key;
}

void answer(SegmentHeader* header) {
    header->result = -1;
    int type = header->type;
    uint32_t id = header->child_id;
    unsigned char payload[IPC_PAYLOAD_SIZE];
    std::memcpy(payload, header->payload, IPC_PAYLOAD_SIZE);
    lock_child_list();
    ChildRecord* child = find_child(id);
    if (child == nullptr) {
        gdebug_printf(GDEBUG_PROCESS, 0,
                      "Inter-process-communication failed: child process not found (request type %d, id=%u)",
                      type, id);
    } else if (type == IPC_REGISTER_CHILD) {
        copy_text(child->peer_addr, sizeof child->peer_addr, payload, IPC_PEER_ADDR_OFFSET,
                  IPC_PEER_ADDR_SIZE);
        copy_text(child->peer_name, sizeof child->peer_name, payload, IPC_PEER_NAME_OFFSET,
                  IPC_PEER_NAME_SIZE);
        copy_text(child->platform, sizeof child->platform, payload, IPC_PLATFORM_OFFSET, IPC_PLATFORM_SIZE);
        gdebug_printf(
            GDEBUG_PROCESS, 3,
            "ipc_response_thread() IPC_CHILD: process=%d, peer_addr=%s, peer_name=\"%s\", platform=\"%s\"",
            child->process_id, child->peer_addr, child->peer_name, child->platform);
        child->start_time = static_cast<int64_t>(std::time(nullptr));
        child->registered = 1;
        header->result = 0;
    } else if (type == IPC_REGISTER_LOGIN) {
        copy_text(child->user, sizeof child->user, payload, IPC_LOGIN_OFFSET, IPC_LOGIN_SIZE);
        // From now on the handler no longer counts against its peer's limit before login.
        child->logged_in = 1;
        header->result = 0;
    } else if (type == IPC_LOGIN_ATTEMPT) {
        header->result = login_attempt(*child, payload);
    } else if (type == IPC_CONFIG_INVALID) {
        const bool told = listener_state().refusals.config_invalid.Event(
            rate_limited_log_now_ms(),
            "Connection refused: the configuration files are invalid (the client handler " +
                std::to_string(child->process_id) + " logs why)");
        header->result = told ? IPC_LOG_REASONS : 0;
    } else if (type == IPC_DSN_INVALID) {
        char dsn[IPC_DSN_SIZE];
        copy_text(dsn, sizeof dsn, payload, IPC_DSN_OFFSET, IPC_DSN_SIZE);
        const bool told = listener_state().refusals.dsn_invalid.Event(
            section_key(dsn), rate_limited_log_now_ms(),
            std::string("Login refused: the configuration of data source [") + dsn +
                "] is invalid (the client handler " + std::to_string(child->process_id) + " logs why)");
        header->result = told ? IPC_LOG_REASONS : 0;
    } else if (type == IPC_LOGIN_PASSED || type == IPC_LOGIN_FAILED || type == IPC_LOGIN_WITHDRAWN) {
        login_ended(*child, type, payload);
        header->result = 0;
    } else {
        gdebug_printf(GDEBUG_PROCESS, 0, "Inter-process-communication failed: unknown request type %d", type);
    }
    unlock_child_list();
}

void* ipc_response_thread(void*) {
    ListenerState& state = listener_state();
    SegmentHeader* header = state.segment.header;
    while (!state.stopping.load()) {
        int rc = platform_event_wait(state.parent_event, STOP_POLL_MS);
        if (rc == 0)
            continue;
        if (rc < 0) {
            int err = errno;
            gdebug_printf(GDEBUG_PROCESS, 0,
                          "Inter-process-communication failedon WaitForSingleObject(), errno %u: %s",
                          static_cast<unsigned>(err), gdebug_syserr_text(static_cast<unsigned>(err)));
            return nullptr;
        }
        if (state.stopping.load())
            return nullptr;
        platform_event_reset(state.parent_event);
        answer(header);
        platform_event_set(state.child_event);
    }
    return nullptr;
}

} // namespace

int start_response_thread() {
    ListenerState& state = listener_state();
    state.stopping = false;
    int rc = pthread_create(&state.response, nullptr, ipc_response_thread, nullptr);
    state.response_running = rc == 0;
    return rc;
}

void stop_response_thread() {
    ListenerState& state = listener_state();
    if (!state.response_running)
        return;
    state.stopping = true;
    pthread_join(state.response, nullptr);
    state.response_running = false;
}
