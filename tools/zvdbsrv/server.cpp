// zvdbsrv's network loop (see server.h).
#include "zvdbsrv/server.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "common/gdebug.h"
#include "common/tcputil.h"
#include "dbproto/frame.h"
#include "zvdbsrv/locks.h"
#include "zvdbsrv/scan_requests.h"
#include "zvdbsrv/session.h"
#include "zvdbsrv/trans.h"

namespace {

constexpr size_t kReadChunk = 65536;
// A connection whose unsent replies exceed this is not read until they drain.
constexpr size_t kOutputHighWater = 4u * 1024 * 1024;

void set_nonblocking(int fd) {
    int fl = fcntl(fd, F_GETFL, 0);
    if (fl >= 0)
        fcntl(fd, F_SETFL, fl | O_NONBLOCK);
}

} // namespace

ZvServer::~ZvServer() {
    for (auto& c : conns_)
        net_disconnect(c->fd);
    for (int fd : listeners_)
        net_disconnect(fd);
}

bool ZvServer::listen(std::string& err) {
    std::string service = shared_.options.port;
    for (const std::string& addr : shared_.options.listen) {
        int fd = net_setup_listen(addr.c_str(), service.c_str(), 0);
        if (fd < 0) {
            err = "cannot listen on " + addr + " port " + service;
            return false;
        }
        set_nonblocking(fd);
        listeners_.push_back(fd);
        if (port_ == 0) {
            uint16_t port = 0;
            if (!net_local_addr(fd, NET_ADDR_NUMERICHOST, &port, nullptr, 0) || port == 0) {
                err = "cannot read the bound port";
                return false;
            }
            port_ = port;
            service = std::to_string(port_); // every further address takes the same port
        }
    }
    return true;
}

void ZvServer::accept_from(int listen_fd) {
    int fd = net_accept(listen_fd);
    if (fd < 0)
        return;
    set_nonblocking(fd);
    auto conn = std::make_unique<ZvConn>();
    conn->fd = fd;
    conn->id = shared_.next_conn_id++;
    const char* peer = net_peer_addr(fd, NET_ADDR_NUMERICHOST, nullptr, nullptr, 0);
    conn->peer = peer ? peer : "?";
    gdebug_printf('D', 1, "conn %u: accepted from %s", conn->id, conn->peer.c_str());
    conns_.push_back(std::move(conn));
}

void ZvServer::count_input(ZvConn& conn) {
    // A large frame's area goes once the frame is handled, so idle connections hold little.
    if (conn.in.empty() && conn.in.capacity() > 2 * kReadChunk)
        std::vector<uint8_t>().swap(conn.in);
    buffered_ = buffered_ - conn.in_counted + conn.in.size();
    conn.in_counted = conn.in.size();
}

void ZvServer::close_conn(ZvConn& conn) {
    gdebug_printf('D', 1, "conn %u: closed", conn.id);
    conn.in.clear();
    count_input(conn);
    zv_tx_conn_ended(conn.id);          // what the connection left open is rolled back
    zv_locks_conn_ended(shared_, conn); // its locks go, and whoever waited for them is answered
    zv_scan_conn_ended(conn.id);
    net_disconnect(conn.fd);
    conn.fd = -1;
}

void ZvServer::handle_input(ZvConn& conn) {
    size_t pos = 0;
    while (!conn.closing && !conn.waiting && conn.in.size() - pos >= IDB_FRAME_PREFIX) {
        uint32_t len = idb_frame_body_length(conn.in.data() + pos);
        if (len > shared_.options.max_request) {
            zv_refuse(shared_, conn, 0, 2, "request too large");
            break;
        }
        if (conn.in.size() - pos - IDB_FRAME_PREFIX < len)
            break; // the rest of the frame has not arrived
        zv_handle_frame(shared_, conn, conn.in.data() + pos + IDB_FRAME_PREFIX, len);
        pos += IDB_FRAME_PREFIX + size_t{len};
    }
    conn.in.erase(conn.in.begin(), conn.in.begin() + static_cast<std::ptrdiff_t>(pos));
    if (conn.closing)
        conn.in.clear();
}

void ZvServer::read_from(ZvConn& conn) {
    uint8_t chunk[kReadChunk];
    ssize_t n = ::recv(conn.fd, chunk, sizeof chunk, MSG_DONTWAIT);
    if (n == 0) { // end of stream: replies already queued still go out
        conn.closing = true;
        conn.in.clear();
        count_input(conn);
        return;
    }
    if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
        close_conn(conn);
        return;
    }
    if (n < 0)
        return;
    conn.in.insert(conn.in.end(), chunk, chunk + n);
    handle_input(conn);
    count_input(conn);
    // What is left is part of a frame: the connection that would take the server's input past
    // its limit goes, so many half-sent frames cannot exhaust memory.
    if (buffered_ > shared_.options.max_buffered) {
        gdebug_printf('D', 0, "conn %u: closed: %zu request bytes held would pass the limit of %u", conn.id,
                      buffered_, shared_.options.max_buffered);
        close_conn(conn);
    }
}

void ZvServer::write_to(ZvConn& conn) {
    while (!conn.out.empty()) {
        ssize_t n = ::send(conn.fd, conn.out.data(), conn.out.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            if (errno != EAGAIN && errno != EWOULDBLOCK)
                close_conn(conn);
            return;
        }
        conn.out.erase(conn.out.begin(), conn.out.begin() + n);
    }
}

int ZvServer::run(int stop_fd) {
    std::vector<pollfd> fds;
    for (;;) {
        // Send what is pending first; finished closing connections go away.
        for (auto& c : conns_) {
            // A connection whose lock was granted goes on with requests that arrived meanwhile.
            if (c->fd >= 0 && !c->waiting && !c->closing && !c->in.empty()) {
                handle_input(*c);
                count_input(*c);
            }
            if (c->fd >= 0 && !c->out.empty())
                write_to(*c);
            if (c->fd >= 0 && c->closing && c->out.empty())
                close_conn(*c);
        }
        conns_.erase(std::remove_if(conns_.begin(), conns_.end(), [](const auto& c) { return c->fd < 0; }),
                     conns_.end());
        fds.clear();
        fds.push_back({stop_fd, POLLIN, 0});
        for (int fd : listeners_)
            fds.push_back({fd, POLLIN, 0});
        for (auto& c : conns_) {
            short ev = 0;
            if (!c->closing && c->out.size() < kOutputHighWater)
                ev |= POLLIN;
            if (!c->out.empty())
                ev |= POLLOUT;
            fds.push_back({c->fd, ev, 0});
        }
        int n = ::poll(fds.data(), fds.size(), -1);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            gdebug_syserr('D', 0, static_cast<unsigned>(errno), "zvdbsrv: poll failed");
            return -1;
        }
        if (fds[0].revents & POLLIN)
            return 0;
        for (size_t i = 0; i < listeners_.size(); ++i)
            if (fds[1 + i].revents & POLLIN)
                accept_from(listeners_[i]);
        const size_t first = 1 + listeners_.size();
        const size_t count = fds.size() - first; // connections accepted just now are polled next round
        for (size_t i = 0; i < count; ++i) {
            ZvConn& c = *conns_[i];
            short re = fds[first + i].revents;
            if (c.fd >= 0 && (re & POLLOUT))
                write_to(c);
            if (c.fd >= 0 && (re & (POLLIN | POLLHUP | POLLERR)))
                read_from(c);
        }
    }
}
