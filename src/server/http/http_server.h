// The status page's threads: one thread polls the HTTP and HTTPS listening sockets, accepts each
// connection and hands it to a thread of its own (http_serve), so that no status-page client makes
// the listener wait: ODBC connections are accepted whatever a status-page client sends or keeps
// back, and a name look-up or TLS handshake happens on the connection's thread. At most
// HTTP_MAX_CONNECTIONS connections are served at once, and at most HTTP_MAX_PER_PEER of one peer
// group (peer_group.h), so that one peer cannot take every place; a connection over a limit is
// closed at once, unread, and logged as the listener's other refusals are (a line a minute at
// most, with a count).
//
// Threads: http_server_start and http_server_stop on the listener's thread; the status thread and
// the connection threads are the module's own.
#pragma once

#include <vector>

inline constexpr int HTTP_MAX_CONNECTIONS = 16;
inline constexpr int HTTP_MAX_PER_PEER = 4;

struct HttpListenSocket {
    int socket = -1;
    bool https = false;
};

// Starts the status thread on the listening sockets (which stay the caller's): 0, or an errno
// value. Nothing to do (0) for none.
int http_server_start(const std::vector<HttpListenSocket>& sockets);
// Stops the status thread: no further connection is accepted; those being served are shut down
// and waited for. The refusals not yet logged are told.
void http_server_stop();
