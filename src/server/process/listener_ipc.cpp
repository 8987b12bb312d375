// The listener's side of the request channel: ipc_response_thread answers one request at a time,
// recording what a client handler tells about its peer or login in that handler's child record.
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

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

// A request as copied out of the slot.
struct Request {
    uint32_t number = 0;
    int type = 0;
    uint32_t child_id = 0;
    unsigned char payload[IPC_PAYLOAD_SIZE] = {};
};

// Copies the request in the slot: false when there is none to answer (answered already, or one
// being written, whose writer signals again once it is whole).
bool take_request(const SegmentHeader* header, Request* request) {
    const uint32_t number = segment_request_number(header);
    if (number == 0 || (number & IPC_ANSWERED) != 0)
        return false;
    request->type = header->type;
    request->child_id = header->child_id;
    std::memcpy(request->payload, header->payload, IPC_PAYLOAD_SIZE);
    request->number = number;
    // A writer that began meanwhile changed the number first: the copy may be torn.
    std::atomic_thread_fence(std::memory_order_acquire);
    return __atomic_load_n(&header->reserved, __ATOMIC_RELAXED) == number;
}

// Starts a login attempt of the payload's user from its peer: the delay it waits before its
// credentials are checked (ms), or a refusal (ipc_login_refusal). A handler sitting out a delay
// holds no place among those that MaxClients counts while it waits (child_list.h).
int32_t login_attempt(ChildRecord& child, const unsigned char* payload) {
    const uint32_t number = ipc_attempt_number(payload);
    // Its handler went on without the answer and has told its end already.
    if (number <= child.ended_attempt_number)
        return 0;
    // One never ended ends as at the handler's end.
    if (!child.open_attempt.empty())
        login_throttle().End(child.open_attempt, child.open_attempt_user, LoginThrottle::Outcome::Failed);
    child.open_attempt.clear();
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
    child.open_attempt_number = number;
    return static_cast<int32_t>(std::min<int64_t>(delay, INT32_MAX));
}

// The handler's attempt ended so (type: IPC_LOGIN_PASSED, _FAILED or _WITHDRAWN). One whose start
// never reached the throttle (its handler went on unasked) counts all the same.
void login_ended(ChildRecord& child, int type, const unsigned char* payload) {
    const uint32_t number = ipc_attempt_number(payload);
    if (number <= child.ended_attempt_number)
        return; // told before: the answer did not reach its handler
    child.ended_attempt_number = number;
    const LoginThrottle::Outcome outcome = login_outcome(type);
    if (!child.open_attempt.empty() && child.open_attempt_number == number) {
        login_throttle().End(child.open_attempt, child.open_attempt_user, outcome);
        child.open_attempt.clear();
        child.open_attempt_user.clear();
        return;
    }
    char peer[IPC_PEER_ADDR_SIZE];
    char user[IPC_PEER_NAME_SIZE];
    copy_text(peer, sizeof peer, payload, IPC_PEER_ADDR_OFFSET, IPC_PEER_ADDR_SIZE);
    copy_text(user, sizeof user, payload, IPC_PEER_NAME_OFFSET, IPC_PEER_NAME_SIZE);
    login_throttle().EndUnasked(peer, user, login_throttle_now_ms(), listener_limits().throttle, outcome);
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

// The result of a request; the lines it logs go to *lines, written once it is answered.
int32_t answer(const Request& request, std::vector<LogLine>* lines) {
    const int type = request.type;
    const unsigned char* payload = request.payload;
    int32_t result = -1;
    lock_child_list();
    ChildRecord* child = find_child(request.child_id);
    if (child == nullptr) {
        lines->push_back({GDEBUG_PROCESS, 0,
                          "Inter-process-communication failed: child process not found (request type " +
                              std::to_string(type) + ", id=" + std::to_string(request.child_id) + ")"});
    } else if (type == IPC_REGISTER_CHILD) {
        copy_text(child->peer_addr, sizeof child->peer_addr, payload, IPC_PEER_ADDR_OFFSET,
                  IPC_PEER_ADDR_SIZE);
        copy_text(child->peer_name, sizeof child->peer_name, payload, IPC_PEER_NAME_OFFSET,
                  IPC_PEER_NAME_SIZE);
        copy_text(child->platform, sizeof child->platform, payload, IPC_PLATFORM_OFFSET, IPC_PLATFORM_SIZE);
        if (gdebug_enabled(GDEBUG_PROCESS, 3))
            lines->push_back(
                {GDEBUG_PROCESS, 3,
                 "ipc_response_thread() IPC_CHILD: process=" + std::to_string(child->process_id) +
                     ", peer_addr=" + child->peer_addr + ", peer_name=\"" + child->peer_name +
                     "\", platform=\"" + child->platform + "\""});
        child->start_time = static_cast<int64_t>(std::time(nullptr));
        child->registered = 1;
        result = 0;
    } else if (type == IPC_REGISTER_LOGIN) {
        copy_text(child->user, sizeof child->user, payload, IPC_LOGIN_OFFSET, IPC_LOGIN_SIZE);
        // From now on the handler no longer counts against its peer's limit before login.
        child->logged_in = 1;
        result = 0;
    } else if (type == IPC_LOGIN_ATTEMPT) {
        result = login_attempt(*child, payload);
    } else if (type == IPC_CONFIG_INVALID) {
        const bool told = listener_state().refusals.config_invalid.Event(
            rate_limited_log_now_ms(),
            "Connection refused: the configuration files are invalid (the client handler " +
                std::to_string(child->process_id) + " logs why)",
            lines);
        result = told ? IPC_LOG_REASONS : 0;
    } else if (type == IPC_DSN_INVALID) {
        char dsn[IPC_DSN_SIZE];
        copy_text(dsn, sizeof dsn, payload, IPC_DSN_OFFSET, IPC_DSN_SIZE);
        const bool told = listener_state().refusals.dsn_invalid.Event(
            section_key(dsn), rate_limited_log_now_ms(),
            std::string("Login refused: the configuration of data source [") + dsn +
                "] is invalid (the client handler " + std::to_string(child->process_id) + " logs why)",
            lines);
        result = told ? IPC_LOG_REASONS : 0;
    } else if (type == IPC_LOGIN_PASSED || type == IPC_LOGIN_FAILED || type == IPC_LOGIN_WITHDRAWN) {
        login_ended(*child, type, payload);
        result = 0;
    } else {
        lines->push_back(
            {GDEBUG_PROCESS, 0,
             "Inter-process-communication failed: unknown request type " + std::to_string(type)});
    }
    unlock_child_list();
    return result;
}

// Answers the requests of the client handlers one at a time. Nothing here waits on the log: the
// lines of an answer are handed to a writer of their own once the answer is given.
void* ipc_response_thread(void*) {
    ListenerState& state = listener_state();
    SegmentHeader* header = state.segment.header;
    std::vector<LogLine> lines;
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
        Request request;
        if (!take_request(header, &request))
            continue;
        header->result = answer(request, &lines);
        // The requester may have given up and another's request taken the slot: that one is not
        // answered by this.
        if (segment_mark_answered(header, request.number))
            platform_event_set(state.child_event);
        for (LogLine& line : lines)
            state.answer_log.Add(std::move(line));
        lines.clear();
    }
    return nullptr;
}

} // namespace

int start_response_thread() {
    ListenerState& state = listener_state();
    state.stopping = false;
    // Without a writer of their own the answers' lines are written at once: still after each answer.
    state.answer_log.Start();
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
    state.answer_log.Stop();
}
