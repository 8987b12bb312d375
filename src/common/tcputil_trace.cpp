// TCP layer: where its trace lines go, and the small trace helpers every operation uses.

#include <netdb.h>

#include <atomic>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "common/gdebug.h"
#include "common/tcputil.h"
#include "common/tcputil_internal.h"

namespace {

// Formats the TCP layer's trace lines and hands them to a replaceable sink, which decides by
// letter and level whether a line is wanted. The helpers for errors and addresses build their text
// here and pass it through trace, while trace_dump goes to the sink directly, without a level
// test. The current sink is one atomic pointer shared by all threads.
constexpr NetTraceSink kDefaultSink = {'X', gdebug_enabled, gdebug_emit, gdebug_dump};
std::atomic<const NetTraceSink*> g_sink{&kDefaultSink};

const NetTraceSink& sink() {
    return *g_sink.load(std::memory_order_acquire);
}

} // namespace

void net_set_trace_sink(const NetTraceSink* s) {
    // Only the pointer is kept, so the sink must outlive its use. The release store pairs with the
    // acquire load in sink(), so a thread that sees the pointer also sees the fields set before
    // it.
    g_sink.store(s ? s : &kDefaultSink, std::memory_order_release);
}

const char* net_syserr_text(int code) {
    return gdebug_syserr_text(static_cast<unsigned>(code));
}

namespace tcputil_detail {

int trace_enabled(int level) {
    const NetTraceSink& s = sink();
    return s.enabled(s.letter, level);
}

void trace(int level, const char* fmt, ...) {
    const NetTraceSink& s = sink();
    if (!s.enabled(s.letter, level))
        return;
    char line[1024];
    va_list ap;
    va_start(ap, fmt);
    std::vsnprintf(line, sizeof line, fmt, ap);
    va_end(ap);
    s.emit(s.letter, level, line);
}

void trace_dump(const char* title, const void* data, unsigned size) {
    sink().dump(title, data, size);
}

void trace_errno(int level, const char* what, int err) {
    trace(level, "%s [%d] %s", what, err, net_syserr_text(err));
}

// out needs two digits per byte and a terminator. The cut at 64 bytes bounds that at 129, the size
// the callers reserve; a 28-byte IPv6 address takes 57.
void hex_bytes(const void* data, int len, char* out) {
    static const char kDigits[] = "0123456789abcdef";
    const auto* b = static_cast<const unsigned char*>(data);
    if (len > 64)
        len = 64;
    int o = 0;
    for (int i = 0; i < len; ++i) {
        out[o++] = kDigits[b[i] >> 4];
        out[o++] = kDigits[b[i] & 15];
    }
    out[o] = '\0';
}

void trace_addr_bytes(const char* name, const sockaddr* addr, int addrlen) {
    if (!trace_enabled(3) || addr == nullptr)
        return;
    char hex[129];
    hex_bytes(addr, addrlen, hex);
    trace(3, "%s: family=%d, addr=(%d) %s", name, addr->sa_family, addrlen, hex);
}

const char* gai_error_text(int code, int* err_out) {
    if (code == EAI_SYSTEM) {
        // errno is saved first, since fetching the message text may change it.
        int err = errno;
        if (err_out)
            *err_out = err;
        return net_syserr_text(err);
    }
    if (err_out)
        *err_out = code;
    // The resolver's text goes into an area of our own: one per thread, as threads resolve at once.
    thread_local char area[1024];
    const char* text = gai_strerror(code);
    // The returned text holds until the same thread asks for another resolver error.
    return copy_cut(area, sizeof area, text ? text : "No system message", text ? std::strlen(text) : 17);
}

void trace_gai_error(int level, const char* what, int code) {
    if (!trace_enabled(level))
        return;
    int err = 0;
    const char* text = gai_error_text(code, &err);
    trace(level, "%s [%d] %s", what, err, text);
}

// The result is terminated unless size is 0, when nothing is written. With size 16 and len 20, 15
// bytes are copied; memmove allows the two areas to overlap.
char* copy_cut(char* area, std::size_t size, const char* text, std::size_t len) {
    if (size == 0)
        return area;
    if (len > size - 1)
        len = size - 1;
    std::memmove(area, text, len);
    area[len] = '\0';
    return area;
}

} // namespace tcputil_detail

void net_log_addrinfo(const addrinfo* entry) {
    using namespace tcputil_detail;
    if (entry == nullptr || !trace_enabled(2))
        return;
    trace(2, " flags = %x, family=%d", static_cast<unsigned>(entry->ai_flags), entry->ai_family);
    char hex[129];
    hex_bytes(entry->ai_addr, static_cast<int>(entry->ai_addrlen), hex);
    trace(2, " addr = (%d) %s", static_cast<int>(entry->ai_addrlen), hex);
    if (entry->ai_canonname != nullptr)
        trace(2, " canonname = %s", entry->ai_canonname);
}
