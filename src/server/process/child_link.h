// The client handler's side of its link to the listener: the one-slot request channel through
// which a session registers its peer (and later its login name) for the status page, and the key
// area pointer of the shared segment. While no segment is mapped (a session served inside the
// listener, or by a test host) requests do nothing and succeed.
//
// Threads: the client handler's one session thread.
#pragma once

#include <cstddef>
#include <cstdint>

#include "server/process/login_throttle.h"

// Size of a request's payload, and the fields of a registration in it.
inline constexpr int IPC_PAYLOAD_SIZE = 184;
inline constexpr int IPC_PEER_ADDR_OFFSET = 0;
inline constexpr int IPC_PEER_ADDR_SIZE = 80;
inline constexpr int IPC_PEER_NAME_OFFSET = 80;
inline constexpr int IPC_PEER_NAME_SIZE = 80;
inline constexpr int IPC_PLATFORM_OFFSET = 160;
inline constexpr int IPC_PLATFORM_SIZE = 24;
// A login attempt's requests (IPC_LOGIN_ATTEMPT and its end) carry the attempt's number (native
// byte order) in the platform's field: the handler numbers its attempts from 1 up, so that the
// listener knows an end it was told before, and an attempt ended before its start arrived.
inline constexpr int IPC_ATTEMPT_NUMBER_OFFSET = 160;
// A login request carries the name alone, cut like the peer name.
inline constexpr int IPC_LOGIN_OFFSET = 0;
inline constexpr int IPC_LOGIN_SIZE = 80;

// Request types.
inline constexpr int IPC_REGISTER_CHILD = 0;
inline constexpr int IPC_REGISTER_LOGIN = 1;
// A login attempt starts: the payload carries the peer address as a registration does and the user
// name in the peer name's field; the result is the delay in milliseconds before its credentials
// are checked, or a refusal (ipc_login_refusal).
inline constexpr int IPC_LOGIN_ATTEMPT = 2;
// How the attempt ended (the payload as for IPC_LOGIN_ATTEMPT): its credentials were right, they
// were refused, or they were not checked (login_throttle.h).
inline constexpr int IPC_LOGIN_PASSED = 3;
inline constexpr int IPC_LOGIN_FAILED = 4;
inline constexpr int IPC_LOGIN_WITHDRAWN = 5;
// The handler found the configuration invalid and refuses its connection; the result is
// IPC_LOG_REASONS when it is to log why (the first such refusal of an interval), else 0 (the
// listener counts it).
inline constexpr int IPC_CONFIG_INVALID = 6;
inline constexpr int IPC_LOG_REASONS = 1;
// The handler found its data source's section invalid and refuses the login; the payload carries
// the data source's name (cut like the login name); the result as for IPC_CONFIG_INVALID.
inline constexpr int IPC_DSN_INVALID = 7;
inline constexpr int IPC_DSN_OFFSET = 0;
inline constexpr int IPC_DSN_SIZE = 80;
// The result of an attempt refused unchecked (its peer or user has more attempts waiting than it
// may): IPC_LOGIN_REFUSED less the seconds until a retry would be let in.
inline constexpr int IPC_LOGIN_REFUSED = -2;
// The refusal's result for a retry in retry_ms, and the seconds (at least 1) of a refusal's result.
int32_t ipc_login_refusal(int64_t retry_ms);
int ipc_login_retry_seconds(int64_t result);
inline bool ipc_login_refused(int64_t result) {
    return result <= IPC_LOGIN_REFUSED;
}

// The request's result: 0 done (always so while no segment is mapped), -1 failure (also when the
// listener did not answer in time).
int ipc_request(int type, const unsigned char payload[IPC_PAYLOAD_SIZE]);
// The number of a login attempt's request (0 in any other).
uint32_t ipc_attempt_number(const unsigned char payload[IPC_PAYLOAD_SIZE]);

// Fills a registration payload: each text cut to its field minus the terminating NUL, zero-filled.
void ipc_child_payload(unsigned char payload[IPC_PAYLOAD_SIZE], const char* peer_address,
                       const char* peer_name, const char* platform);
// Registers the session's peer (request type 0): 0 registered (or no segment), -1 failure.
int register_child(const char* peer_address, const char* peer_name, const char* platform);
// Tells the listener the session's login name after a successful connect (request type 1).
int register_login(const char* login);
// Whether this connection is to log why the data source's section was refused (the first such
// refusal of the data source in the listener's interval: IPC_DSN_INVALID); a process asks once
// per data source, later refusals of the same one are not logged again. True without a listener
// to ask, or when it does not answer.
bool dsn_refusal_reasons_wanted(const char* dsn);
// The peer address the session registered (cut like the payload's), or "" before registering.
const char* child_peer_address();

// Tells the listener that a login attempt of user from the peer starts and returns the delay it is
// to wait before its credentials are checked (ms), or a refusal (ipc_login_refused): from the
// listener's table of all its handlers' peers, or without a listener from this process's own
// (login_throttle.h). When the listener does not answer in time (nor has taken the ends told
// before), the attempt goes on unasked and waits as a counted failure would at the most
// (LoginThrottle::UnaskedDelay); *unasked (when given) says so.
int64_t report_login_attempt(const char* peer_address, const char* user, bool* unasked = nullptr);
// Tells the same how the attempt ended (one of IPC_LOGIN_PASSED, IPC_LOGIN_FAILED and
// IPC_LOGIN_WITHDRAWN); an attempt refused unchecked has ended already. An end the listener does
// not take in time is kept and told again before the next attempt and at the handler's end
// (child_link_finish): no failure is forgotten, and no right password left to count as a failure.
void report_login_end(const char* peer_address, const char* user, int how);
// The handler's end: tells the listener the ends it has not taken yet, waiting as long as it takes
// (a listener that has ended ends this process with it), at most LoginFailureForget, after which
// a failure would count no more (logged). Nothing to do without a segment.
void child_link_finish();
// The ends not taken by the listener yet.
size_t child_link_pending_ends();
// The throttle's outcome of one of those request types (any other: Failed).
LoginThrottle::Outcome login_outcome(int how);

// The key area of the shared segment, or null (no segment, or no crypto layer at listener start).
void* child_key_area();
void child_set_key_area(void* area);
// Whether a segment is mapped, so that requests go to a listener.
bool child_segment_mapped();

// Points requests at a mapped segment's channel (the client handler's start), or with null back at
// nobody. The segment must stay mapped while set.
struct SharedSegment;
void child_set_channel(const SharedSegment* segment, uint32_t child_id);

// Longest wait of a request for the channel and for its answer: a listener that stopped answering,
// or a handler that died holding the channel, costs one registration, never a hang.
inline constexpr int IPC_WAIT_MS = 5000;
