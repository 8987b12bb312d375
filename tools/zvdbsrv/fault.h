// Fault injection of zvdbsrv: a setting "--fault REQUEST=ACTION" makes the server answer a named
// request ("3/14", "10/3", or "handshake") with a chosen condition, a status-1 warning before the
// real reply, a status >= 2 refusal, a dropped connection, a reply with the wrong id, or a reply
// body of a given size, so the client's error paths are tested against a real peer.
//
// Actions:  cond:N            reply data with condition N (status block [0] = N, or the
//                             request's own result word)
//           warn:TEXT         status-1 warning TEXT, then the normal reply
//           refuse:S:TEXT     status S (>= 2) with TEXT; the connection is closed
//           drop              close the connection without a reply
//           badid             the normal reply under the request id minus 1
//           size:N            a status-0 reply whose body is exactly N bytes (N >= 4)
// An optional "@K" after the action fires it only on the K-th such request of a connection.
// Several faults may name one request: warnings go out first, then the first other action.
// TEXT may carry \xHH escapes (e.g. HP Roman-8 bytes) and \\.
//
// Threads: single-threaded; parsed at start-up, read by the poll loop.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

enum class ZvFaultKind { Cond, Warn, Refuse, Drop, BadId, Size };

struct ZvFault {
    bool handshake = false; // the handshake rather than a class/code request
    uint16_t req_class = 0;
    uint16_t req_code = 0;
    ZvFaultKind kind = ZvFaultKind::Cond;
    int64_t value = 0; // condition, status or size
    std::string text;  // message of warn and refuse (escapes resolved)
    uint32_t nth = 0;  // fire only on this occurrence (1-based); 0 = every time
};

// Parses "REQUEST=ACTION[@K]". False with err set.
bool zv_parse_fault(const std::string& spec, ZvFault& out, std::string& err);

// The faults for this request and its occurrence count on the connection, in settings order.
// Warnings come first on the wire; the first fault of another kind decides the reply.
std::vector<const ZvFault*> zv_find_faults(const std::vector<ZvFault>& faults, bool handshake,
                                           uint16_t req_class, uint16_t req_code, uint32_t occurrence);
