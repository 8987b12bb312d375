// TCP layer: polling, and moving whole messages in and out of connected sockets.

#include <poll.h>
#include <sys/socket.h>

#include <cerrno>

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

int net_recv(int socket, void* buffer, int n, int dump) {
    if (dump) {
        trace(2, "net_recv, expected %d bytes", n);
    } else {
        trace(2, "net_recv");
    }
    if (n < 0 || (n > 0 && buffer == nullptr)) {
        trace(0, "net_recv: invalid byte count %d", n);
        return -1;
    }
    auto* p = static_cast<char*>(buffer);
    int got = 0;
    while (got < n) {
        ssize_t r = recv(socket, p + got, static_cast<size_t>(n - got), 0);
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
        got += static_cast<int>(r);
    }
    if (dump && trace_enabled(3))
        trace_dump("net_recv", buffer, static_cast<unsigned>(n));
    return 0;
}

int net_recv_msg(int socket, void* buffer, int n) {
    return net_recv(socket, buffer, n, 1);
}
int net_recv_raw(int socket, void* buffer, int n) {
    return net_recv(socket, buffer, n, 0);
}

int net_send(int socket, const void* data, int n, int dump) {
    if (dump && trace_enabled(3)) {
        trace_dump("net_send", data, n > 0 ? static_cast<unsigned>(n) : 0u);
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

int net_send_msg(int socket, const void* data, int n) {
    return net_send(socket, data, n, 1);
}
int net_send_raw(int socket, const void* data, int n) {
    return net_send(socket, data, n, 0);
}
