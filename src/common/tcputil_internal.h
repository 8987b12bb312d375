// Shared helpers of the TCP layer's source files (tcputil*.cpp only; not for other modules).
//
// Threads: any thread, as the TCP layer's own functions. The trace sink is swapped atomically;
// gai_error_text's text lives in a per-thread area, valid until the same thread's next call.
#pragma once

#include <sys/socket.h>

#include <cstddef>

namespace tcputil_detail {

// Trace through the current sink (the trace facility under X by default).
int trace_enabled(int level);
void trace(int level, const char* fmt, ...) __attribute__((format(printf, 2, 3)));
void trace_dump(const char* title, const void* data, unsigned size);
// Writes the line for a failed call: "<what> [%d] %s" with errno value and its text.
void trace_errno(int level, const char* what, int err);

// Up to 64 bytes as contiguous lower-case hex into out (at least 129 bytes).
void hex_bytes(const void* data, int len, char* out);
// At X level 3: "%s: family=%d, addr=(%d) %s" with name, family, length and the address bytes.
void trace_addr_bytes(const char* name, const sockaddr* addr, int addrlen);

// "<NULL>" for a null text, for trace lines.
inline const char* nz(const char* s) {
    return s ? s : "<NULL>";
}

// A service name as a port number text when the system's services database or the product
// table knows it; numbers, empty and null services and unknown names come back unchanged.
const char* resolve_service(const char* service, char* out, std::size_t size);

// Resolver error code as text (EAI_SYSTEM: the errno text), in a per-thread area; err_out gets
// the number traced: errno for EAI_SYSTEM, else the resolver's code.
const char* gai_error_text(int code, int* err_out);

// "<what> [%d] %s" for a failed resolver or name look-up call ("net_getaddrinfo:",
// "accept: getnameinfo failed").
void trace_gai_error(int level, const char* what, int code);

// Copies text into area (cut to size - 1); returns area.
char* copy_cut(char* area, std::size_t size, const char* text, std::size_t len);

// Longest host text taken from a bracketed or "host:service" text; longer ones are cut.
constexpr std::size_t kMaxHost = 1024;

// The host to hand the resolver: "localhost" means no host (the loopback addresses when
// resolving or connecting, every local address when listening).
const char* resolver_host(const char* host);

// When text begins with '[' and holds a ']': the text between them into out (cut to size - 1),
// and the address of the ']'. Else null.
const char* unbracket(const char* text, char* out, std::size_t size);

} // namespace tcputil_detail
