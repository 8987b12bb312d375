// The status page's threads (see http_server.h).
#include "server/http/http_server.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <unordered_set>

#include "common/gdebug.h"
#include "common/tcputil.h"
#include "server/http/http.h"
#include "server/process/handler_limit.h"
#include "server/process/peer_group.h"
#include "server/process/rate_limited_log.h"

namespace {

// Accepts status-page connections in one polling thread and serves each admitted one in a detached
// thread of its own. The poll loop hands accepted sockets to admit, which checks a total and a
// per-group limit, records the connection and starts its thread; that thread removes the record
// when it is done. The records sit in one StatusServer under its mutex. Stopping wakes the poll
// through a pipe, joins the polling thread, shuts down the open connections and waits for their
// count to reach zero.
constexpr int POLL_MS = 1000;
// Sizes the poll array, which has one more slot for the wake-up pipe; http_server_start turns down
// longer lists with EINVAL.
constexpr int MAX_LISTEN = 4;

// The lock guards running, per_group and sockets, which the serving threads change. The listening
// list, the pipe and the refusal logs go without it: they are set before the polling thread
// starts, used by that thread, and touched by the stop only after the join. Start and stop must
// therefore not run at the same time.
struct StatusServer {
    std::mutex lock;
    std::condition_variable idle;
    int running = 0;
    std::unordered_map<std::string, int> per_group; // connections being served per peer group
    std::unordered_set<int> sockets;                // those connections, shut down at the stop
    std::vector<HttpListenSocket> listening;
    int wake[2] = {-1, -1}; // the stop's wake-up of the poll
    pthread_t thread{};
    bool started = false;
    RateLimitedLog over_limit{'H', 0, REFUSAL_LOG_INTERVAL_MS};
    RateLimitedLog over_peer_limit{'H', 0, REFUSAL_LOG_INTERVAL_MS};
};

StatusServer& status_server() {
    static StatusServer server;
    return server;
}

// Passed to the serving thread, which owns and frees it. The group is stored so that the thread
// lowers the same counter that admit raised.
struct Connection {
    int socket;
    bool https;
    std::string group;
};

void* connection_thread(void* arg) {
    std::unique_ptr<Connection> c(static_cast<Connection*>(arg));
    http_serve_open(c->socket, c->https);
    StatusServer& server = status_server();
    std::lock_guard<std::mutex> hold(server.lock);
    // Closed under the lock: the stop never shuts down a number already given to another file.
    net_disconnect(c->socket);
    server.sockets.erase(c->socket);
    // Entries are removed at zero, so the map holds just the groups now connected instead of
    // growing with every group ever seen.
    if (--server.per_group[c->group] <= 0)
        server.per_group.erase(c->group);
    // The last connection to end wakes http_server_stop, which may be waiting for this.
    if (--server.running == 0)
        server.idle.notify_all();
    return nullptr;
}

// Admits an accepted connection and starts its thread, or closes it with the refusal logged.
void admit(int socket, bool https) {
    StatusServer& server = status_server();
    char area[64] = "";
    const char* address =
        net_peer_addr(socket, NET_ADDR_NUMERICHOST | NET_ADDR_NOSERV, nullptr, area, sizeof area);
    // Connections whose address can't be read share this one text and so count against the same
    // group limit.
    const std::string peer = address != nullptr ? address : "unknown peer";
    auto c = std::make_unique<Connection>(Connection{socket, https, peer_group(peer)});
    const int64_t now = rate_limited_log_now_ms();
    std::unique_lock<std::mutex> hold(server.lock);
    const auto found = server.per_group.find(c->group);
    const int of_group = found != server.per_group.end() ? found->second : 0;
    // When both limits are reached, the per-peer message is the one logged. The lock is released
    // first so that logging and closing do not hold up threads that are finishing.
    if (of_group >= HTTP_MAX_PER_PEER || server.running >= HTTP_MAX_CONNECTIONS) {
        hold.unlock();
        const bool peer_limit = of_group >= HTTP_MAX_PER_PEER;
        const std::string line =
            peer_limit ? "Too many status page connections from " + peer + " (limit " +
                             std::to_string(HTTP_MAX_PER_PEER) + ") - dropping connection"
                       : "Too many status page connections (limit " + std::to_string(HTTP_MAX_CONNECTIONS) +
                             ") - dropping connection from " + peer;
        (peer_limit ? server.over_peer_limit : server.over_limit).Event(now, line);
        net_disconnect(socket);
        return;
    }
    // Recorded before the thread exists and with the lock held until it is started, so the thread
    // can't take itself off the counts before it is on them.
    ++server.running;
    ++server.per_group[c->group];
    server.sockets.insert(socket);
    const std::string group = c->group;
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    // Nobody joins these threads; the stop waits for the running count instead.
    pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
    pthread_t thread;
    const int rc = pthread_create(&thread, &attr, connection_thread, c.get());
    pthread_attr_destroy(&attr);
    if (rc == 0) {
        c.release(); // the thread's now
        return;
    }
    // No thread took over, so the record is undone here and the socket closed below; the
    // Connection is still owned by c and freed on return.
    server.sockets.erase(socket);
    if (--server.per_group[group] <= 0)
        server.per_group.erase(group);
    --server.running;
    hold.unlock();
    // pthread_create returns its error code and does not set errno, hence rc in the message.
    gdebug_printf('H', 0, "Unable to create status page thread, errno %d: %s", rc,
                  gdebug_syserr_text(static_cast<unsigned>(rc)));
    net_disconnect(socket);
}

void flush_refusals(bool force) {
    StatusServer& server = status_server();
    const int64_t now = rate_limited_log_now_ms();
    server.over_limit.Flush(now, force);
    server.over_peer_limit.Flush(now, force);
    http_refusals_flush(now, force);
}

void* status_thread(void*) {
    StatusServer& server = status_server();
    const int n = static_cast<int>(server.listening.size());
    for (;;) {
        pollfd fds[MAX_LISTEN + 1] = {};
        for (int i = 0; i < n; ++i)
            fds[i] = pollfd{server.listening[static_cast<size_t>(i)].socket, POLLIN, 0};
        fds[n] = pollfd{server.wake[0], POLLIN, 0};
        // The timeout brings the loop round about once a second even without connections, so
        // flush_refusals still gets its turn. An interrupted poll returns -1, accepts nothing and
        // simply goes round again.
        const int ready = poll(fds, static_cast<nfds_t>(n + 1), POLL_MS);
        if (ready < 0 && errno != EINTR) {
            gdebug_printf('H', 0, "Status page poll failed, errno %d: %s", errno,
                          gdebug_syserr_text(static_cast<unsigned>(errno)));
            break;
        }
        // Looked at before the listeners, so once the wake-up is seen no further connection is
        // admitted.
        if (fds[n].revents != 0)
            break;
        for (int i = 0; ready > 0 && i < n; ++i) {
            if (fds[i].revents == 0)
                continue;
            const int socket = net_accept(fds[i].fd);
            if (socket >= 0)
                admit(socket, server.listening[static_cast<size_t>(i)].https);
        }
        flush_refusals(false);
    }
    return nullptr;
}

} // namespace

int http_server_start(const std::vector<HttpListenSocket>& sockets) {
    StatusServer& server = status_server();
    // An empty list means no status page is wanted and counts as success, as does a second start.
    if (sockets.empty() || server.started)
        return 0;
    if (sockets.size() > MAX_LISTEN)
        return EINVAL;
    // Set before the thread is created, because the thread reads it without the lock.
    server.listening = sockets;
    if (pipe2(server.wake, O_CLOEXEC) != 0)
        return errno;
    const int rc = pthread_create(&server.thread, nullptr, status_thread, nullptr);
    if (rc != 0) {
        close(server.wake[0]);
        close(server.wake[1]);
        // Back to the initial state, so a later start can try again.
        server.wake[0] = server.wake[1] = -1;
        return rc;
    }
    server.started = true;
    return 0;
}

void http_server_stop() {
    StatusServer& server = status_server();
    if (!server.started)
        return;
    const char byte = 0;
    while (write(server.wake[1], &byte, 1) < 0 && errno == EINTR) {
    }
    // The thread still polls the pipe until it has ended, so the join comes before the closes.
    // After it nothing calls admit any more, and the set of sockets can only shrink.
    pthread_join(server.thread, nullptr);
    close(server.wake[0]);
    close(server.wake[1]);
    server.wake[0] = server.wake[1] = -1;
    server.started = false;
    {
        // Connections being served end at once: their reads and sends fail.
        std::unique_lock<std::mutex> hold(server.lock);
        for (int socket : server.sockets)
            shutdown(socket, SHUT_RDWR);
        // Waiting releases the lock, which the serving threads need to remove themselves.
        server.idle.wait(hold, [&] { return server.running == 0; });
    }
    flush_refusals(true);
}
