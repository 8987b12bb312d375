// The status page's state and the connection's reads and sends under their time limits.
#include "server/http/http_state.h"

#include <sys/socket.h>

#include <cerrno>
#include <chrono>

#include "common/tcputil.h"

HttpSettings& http_settings() {
    // Built on the first call, which the language makes safe among threads; the later accesses to
    // its members are not guarded by that.
    static HttpSettings settings;
    return settings;
}

std::mutex& http_page_lock() {
    static std::mutex lock;
    return lock;
}

HttpState& http_state() {
    // A new thread starts with default values: no watchdog, and a deadline of 0, which
    // http_read_byte takes as already passed, so the deadline must be set before the first read.
    thread_local HttpState state;
    return state;
}

int64_t http_now_ms() {
    using namespace std::chrono;
    // The steady clock keeps the deadlines unmoved when the system time is set.
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

int http_read_byte(char* c) {
    HttpState& st = http_state();
    // The watchdog ends a read that blocks past the deadline; this ends a peer that keeps sending.
    for (;;) {
        if (http_now_ms() >= st.deadline_ms)
            return -1;
        if (st.tls != nullptr)
            return vrex_tls__recv(st.tls, c, 1) == 1 ? 0 : -1;
        ssize_t r = recv(st.socket, c, 1, 0);
        // A result of 0 means the peer has closed its side, and ends the read below as an error
        // does.
        if (r == 1)
            return 0;
        // A signal is no failure, but the retry goes through the deadline check again.
        if (r < 0 && errno == EINTR)
            continue;
        return -1;
    }
}

int http_send(const char* data, std::size_t n) {
    HttpState& st = http_state();
    // The bytes are copied and the socket is left alone, so 0 here does not mean that the client
    // received anything.
    if (st.gathering) {
        st.answer.emplace_back(data, n);
        return 0;
    }
    // Each call gets the full send limit anew, and this replaces the deadline armed before.
    if (st.watchdog != nullptr)
        st.watchdog->Arm(http_now_ms() + http_settings().limits.send_ms, SHUT_RDWR);
    if (st.tls == nullptr)
        return net_send_msg(st.socket, data, static_cast<int>(n));
    std::size_t sent = 0;
    // The TLS layer may take only part of the data: if it takes 4000 of 10000 bytes, the next
    // round offers the remaining 6000 from offset 4000.
    while (sent < n) {
        int r = vrex_tls__send(st.tls, data + sent, static_cast<int>(n - sent));
        if (r <= 0)
            return -1;
        sent += static_cast<std::size_t>(r);
    }
    return 0;
}

void http_flush() {
    HttpState& st = http_state();
    // A failed send is not reported: the connection is closed after the page either way.
    http_send(st.page.data(), st.page.size());
    st.page.clear();
}

std::string http_escape(std::string_view text) {
    std::string out;
    // One pass over the input, so the & of an entity just written is not escaped again: "<a&b"
    // gives "&lt;a&amp;b".
    for (char c : text) {
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        case '\'':
            out += "&#39;";
            break;
        default:
            out += c;
        }
    }
    return out;
}

std::string http_value(std::string_view text) {
    // The result is ready markup in both cases; escaping it again would show the tags and entities
    // as text.
    return text.empty() ? std::string("<em>not configured</em>") : http_escape(text);
}
