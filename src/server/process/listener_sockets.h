// The listen sockets of the listener's three services and the port file that tells tests (and the
// demo) which ports were bound.
//
// Threads: the poll thread.
#pragma once

#include <string>

struct CfgService;

// The services, in the order their sockets are opened and the port file lists them.
inline constexpr int SERVICE_ODBC = 0;
inline constexpr int SERVICE_HTTP = 1;
inline constexpr int SERVICE_HTTPS = 2;

struct ListenSockets {
    int socket[6] = {-1, -1, -1, -1, -1, -1}; // per service: IPv4, IPv6
    int service[6] = {};
    int count = 0;
    int port[3] = {}; // per service, 0 for none
};

// Opens the IPv4 and IPv6 sockets of one service as its text (with an optional family suffix)
// asks; configured is the configuration's value of that service, whose family holds when text is
// its name without the suffix. 0, or -1 after the failure line (the listener then stops).
int open_service(ListenSockets* sockets, int service, const char* text, const CfgService& configured);

// Closes every socket.
void close_listen_sockets(ListenSockets* sockets);

// Writes the three ports, one per line, to path through a rename. 0, or -1.
int write_port_file(const char* path, const ListenSockets& sockets);
