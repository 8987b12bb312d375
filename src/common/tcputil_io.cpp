// TCP layer: polling, and moving whole messages in and out of connected sockets.

#include <poll.h>
#include <sched.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "common/tcputil.h"
#include "common/tcputil_internal.h"

using namespace tcputil_detail;

int net_poll(int n, const int* sockets, int timeout_ms, int* revents) {
    if (n < 0 || n > NET_POLL_MAX) {
        trace(0, "net_poll: invalid socket count %d (at most %d)", n, NET_POLL_MAX);
        return -1;
    }
    pollfd fds[NET_POLL_MAX];
    for (int i = 0; i < n; ++i) {
        fds[i].fd = sockets[i];
        fds[i].events = POLLIN | POLLPRI;
        fds[i].revents = 0;
    }
    int rc = poll(fds, static_cast<nfds_t>(n), timeout_ms);
    if (rc < 0) {
        int err = errno;
        // A signal (a child process ending, say) cuts the wait short: nothing is ready yet.
        if (err == EINTR)
            rc = 0;
        else {
            trace_errno(0, "net_poll: WSAPoll failed", err);
            return -1;
        }
    }
    for (int i = 0; i < n; ++i)
        revents[i] = rc > 0 ? fds[i].revents : 0;
    return rc;
}

namespace {

// Dumps n bytes with [hide_from, hide_to) shown as '*' (a copy is dumped, the data stay as they are).
void dump_hidden(const char* title, const void* data, int n, int hide_from, int hide_to) {
    const int from = std::clamp(hide_from, 0, n), to = std::clamp(hide_to, from, n);
    if (from == to) {
        trace_dump(title, data, static_cast<unsigned>(n));
        return;
    }
    std::vector<unsigned char> copy(static_cast<const unsigned char*>(data),
                                    static_cast<const unsigned char*>(data) + n);
    std::fill(copy.begin() + from, copy.begin() + to, '*');
    trace_dump(title, copy.data(), static_cast<unsigned>(n));
}

// recv() that, for an inbox reader, first waits a moment with the CPU when nothing has arrived
// (see NetInbox). The last call blocks as a plain recv() does, with the socket's own timeout.
ssize_t recv_waiting(int socket, NetInbox* inbox, void* buffer, size_t n) {
    const int spin_us = inbox ? net_inbox_spin_us() : 0;
    if (spin_us == 0)
        return recv(socket, buffer, n, 0);
    if (inbox->spin_skip > 0) {
        --inbox->spin_skip;
        return recv(socket, buffer, n, 0);
    }
    using Clock = std::chrono::steady_clock;
    const Clock::time_point until = Clock::now() + std::chrono::microseconds(spin_us);
    for (;;) {
        const ssize_t r = recv(socket, buffer, n, MSG_DONTWAIT);
        if (r >= 0 || (errno != EAGAIN && errno != EWOULDBLOCK)) {
            inbox->spin_misses = 0;
            inbox->spin_backoff = 0;
            return r;
        }
        if (Clock::now() >= until)
            break;
        // Another process ready on this processor (the peer, on a small machine) goes first.
        sched_yield();
    }
    // One slow answer among quick ones (a request that makes the server read the database, say)
    // is no reason to stop: only a run of misses is.
    if (++inbox->spin_misses >= NetInbox::kMissesBeforeRest) {
        inbox->spin_backoff = std::min(inbox->spin_backoff == 0 ? 1 : inbox->spin_backoff * 2, 64);
        inbox->spin_skip = inbox->spin_backoff;
    }
    return recv(socket, buffer, n, 0);
}

// Waits for input before deadline: true when some came (or the socket has news), false with errno
// ETIMEDOUT when the deadline passed first.
bool wait_input(int socket, std::chrono::steady_clock::time_point deadline) {
    using namespace std::chrono;
    for (;;) {
        const long long left = ceil<milliseconds>(deadline - steady_clock::now()).count();
        if (left <= 0)
            break;
        pollfd p{socket, POLLIN, 0};
        const int rc = poll(&p, 1, static_cast<int>(std::min(left, 1000LL * 1000)));
        if (rc > 0)
            return true;
        if (rc < 0 && errno != EINTR)
            return true; // the recv that follows reports the failure
    }
    errno = ETIMEDOUT;
    return false;
}

// Exactly n bytes into buffer, through inbox when one is given (see NetInbox). With timeout_ms above
// 0 the whole read gives up when that many milliseconds pass first.
int recv_exact(int socket, NetInbox* inbox, void* buffer, int n, int dump, int hide_from, int hide_to,
               int timeout_ms = -1) {
    if (dump) {
        trace(2, "net_recv, expected %d bytes", n);
    } else {
        trace(2, "net_recv");
    }
    if (n < 0 || (n > 0 && buffer == nullptr)) {
        trace(0, "net_recv: invalid byte count %d", n);
        return -1;
    }
    using Clock = std::chrono::steady_clock;
    const Clock::time_point deadline =
        timeout_ms > 0 ? Clock::now() + std::chrono::milliseconds(timeout_ms) : Clock::time_point{};
    auto* p = static_cast<char*>(buffer);
    int got = 0;
    if (inbox && inbox->end > inbox->begin) {
        got = std::min(n, inbox->end - inbox->begin);
        std::memcpy(p, inbox->data + inbox->begin, static_cast<size_t>(got));
        inbox->begin += got;
    }
    while (got < n) {
        // A short rest is read ahead into the inbox; a long one straight into the buffer.
        const bool ahead = inbox && n - got < NetInbox::kSize;
        if (timeout_ms > 0 && !wait_input(socket, deadline)) {
            trace(1, "net_recv: no reply within %d ms", timeout_ms);
            return -1;
        }
        ssize_t r = ahead ? recv_waiting(socket, inbox, inbox->data, sizeof inbox->data)
                          : recv_waiting(socket, inbox, p + got, static_cast<size_t>(n - got));
        if (r < 0) {
            int err = errno;
            if (err == EINTR)
                continue;
            if (err != ECONNRESET)
                trace_errno(1, "net_recv: recv failed", err);
            return -1;
        }
        if (r == 0) {
            trace(2, "net_recv: EOF");
            return 1;
        }
        if (ahead) {
            const int take = std::min(n - got, static_cast<int>(r));
            std::memcpy(p + got, inbox->data, static_cast<size_t>(take));
            inbox->begin = take;
            inbox->end = static_cast<int>(r);
            got += take;
        } else {
            got += static_cast<int>(r);
        }
    }
    if (dump && trace_enabled(3))
        dump_hidden("net_recv", buffer, n, hide_from, hide_to);
    return 0;
}

int send_all(int socket, const void* data, int n, int dump, int hide_from, int hide_to) {
    if (dump && trace_enabled(3)) {
        dump_hidden("net_send", data, n > 0 ? n : 0, hide_from, hide_to);
    } else {
        trace(2, "net_send");
    }
    if (n < 0 || (n > 0 && data == nullptr)) {
        trace(0, "net_send: invalid byte count %d", n);
        return -1;
    }
    const auto* p = static_cast<const char*>(data);
    int sent = 0;
    while (sent < n) {
        // MSG_NOSIGNAL: a peer that went away gives EPIPE here instead of killing the process.
        ssize_t r = send(socket, p + sent, static_cast<size_t>(n - sent), MSG_NOSIGNAL);
        if (r <= 0) {
            int err = r < 0 ? errno : 0;
            if (err == EINTR)
                continue;
            trace(1, "net_send: send failed: writecount %d, [%d] %s", static_cast<int>(r), err,
                  net_syserr_text(err));
            return -1;
        }
        sent += static_cast<int>(r);
    }
    return 0;
}

} // namespace

int net_recv(int socket, void* buffer, int n, int dump) {
    return recv_exact(socket, nullptr, buffer, n, dump, 0, 0);
}
int net_recv_msg(int socket, void* buffer, int n) {
    return recv_exact(socket, nullptr, buffer, n, 1, 0, 0);
}
int net_recv_raw(int socket, void* buffer, int n) {
    return recv_exact(socket, nullptr, buffer, n, 0, 0, 0);
}
int net_recv_msg_hidden(int socket, void* buffer, int n, int hide_from, int hide_to) {
    return recv_exact(socket, nullptr, buffer, n, 1, hide_from, hide_to);
}

int net_recv_msg_within(int socket, void* buffer, int n, int hide_from, int hide_to, int timeout_ms) {
    return recv_exact(socket, nullptr, buffer, n, 1, hide_from, hide_to, timeout_ms);
}

int net_recv_ahead(int socket, NetInbox& inbox, void* buffer, int n, int dump) {
    return recv_exact(socket, &inbox, buffer, n, dump, 0, 0);
}

int net_inbox_spin_us() {
    static const int spin_us = [] {
        if (sysconf(_SC_NPROCESSORS_ONLN) < 2)
            return 0;
        const char* text = std::getenv("VREX_NET_SPIN_US");
        if (!text || *text < '0' || *text > '9')
            return 200;
        return static_cast<int>(std::min(std::strtol(text, nullptr, 10), 1000L));
    }();
    return spin_us;
}

int net_send(int socket, const void* data, int n, int dump) {
    return send_all(socket, data, n, dump, 0, 0);
}
unsigned char* NetOutbox::Space(int n) {
    if (n <= 0 || static_cast<size_t>(n) > capacity_ - size_)
        return nullptr;
    if (!data_)
        data_.reset(new (std::nothrow) unsigned char[capacity_]);
    return data_ ? data_.get() + size_ : nullptr;
}

int net_hold(NetOutbox& outbox, const void* data, int n, int dump) {
    unsigned char* place = outbox.Space(n);
    if (!place)
        return 0;
    if (dump && trace_enabled(3))
        dump_hidden("net_send", data, n, 0, 0);
    std::memcpy(place, data, static_cast<size_t>(n));
    outbox.Keep(n);
    return 1;
}

int net_send_held(int socket, NetOutbox& outbox, int dump) {
    if (outbox.Empty())
        return 0;
    const int rc = send_all(socket, outbox.Data(), static_cast<int>(outbox.Size()), dump, 0, 0);
    outbox.Clear();
    return rc;
}
int net_send_msg_hidden(int socket, const void* data, int n, int hide_from, int hide_to) {
    return send_all(socket, data, n, 1, hide_from, hide_to);
}
int net_send_msg(int socket, const void* data, int n) {
    return net_send(socket, data, n, 1);
}
int net_send_raw(int socket, const void* data, int n) {
    return net_send(socket, data, n, 0);
}
