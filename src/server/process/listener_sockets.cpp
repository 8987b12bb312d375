// Opening the listen sockets with their failure rules, and the port file.
#include "server/process/listener_sockets.h"

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "common/gdebug.h"
#include "common/tcputil.h"
#include "server/config/config.h"

namespace {

struct FailureTexts {
    const char* v4;
    const char* v6;
    const char* none;
};

constexpr FailureTexts FAILURES[] = {
    {"Failed to create server listen socket (v4)", "Failed to create server listen socket (v6)",
     "Failed to create server listen socket"},
    {"Failed to create http listen socket (v4)", "Failed to create http listen socket (v6)",
     "Failed to create http listen socket"},
    {"Failed to create https listen socket (v4)", "Failed to create https listen socket (v6)",
     "Failed to create https listen socket"},
};

// The family a service text asks for, and its name without the suffix. A text without a suffix
// (an option's) that names the configured service keeps the configuration's family.
int family_of(const char* text, const CfgService& configured, std::string* name) {
    int family = CFG_FAMILY_ANY;
    cfg_service_family(text, name, &family);
    if (std::strchr(text, '/') == nullptr && *name == configured.name())
        return configured.family;
    return family;
}

constexpr const char* SERVICE_NAMES[] = {"ODBC", "HTTP", "HTTPS"};

// Keeps the socket and logs where it listens: with a port the system chose (service 0) that is
// the only place it is told, and the IPv4 and IPv6 sockets may then have different ports.
void add(ListenSockets* sockets, int service, int socket) {
    sockets->socket[sockets->count] = socket;
    sockets->service[sockets->count] = service;
    ++sockets->count;
    uint16_t port = 0;
    char area[128];
    if (net_local_addr(socket, NET_ADDR_NUMERICHOST, &port, area, sizeof area) == nullptr)
        return;
    gdebug_printf(GDEBUG_PROCESS, 0, "Listening for %s on %s", SERVICE_NAMES[service], area);
    if (sockets->port[service] == 0)
        sockets->port[service] = port;
}

} // namespace

int open_service(ListenSockets* sockets, int service, const char* text, const CfgService& configured) {
    const FailureTexts& failure = FAILURES[service];
    std::string name;
    int family = family_of(text, configured, &name);
    bool want4 = (family & CFG_FAMILY_IPV4) != 0;
    bool want6 = (family & CFG_FAMILY_IPV6) != 0;
    bool implicit = family == CFG_FAMILY_ANY;
    int v4 = -1;
    if (want4) {
        v4 = net_setup_listen(nullptr, name.c_str(), NET_LISTEN_IPV4);
        if (v4 < 0) {
            gdebug_printf(GDEBUG_PROCESS, 1, "%s", failure.v4);
            return -1;
        }
        add(sockets, service, v4);
    }
    if (want6) {
        // With an IPv4 socket beside it the IPv6 one takes IPv6 peers only; alone it takes both.
        int v6 = net_setup_listen(nullptr, name.c_str(), NET_LISTEN_IPV6 | (want4 ? NET_LISTEN_V6ONLY : 0));
        if (v6 >= 0) {
            add(sockets, service, v6);
        } else if (v4 >= 0) {
            gdebug_printf(GDEBUG_PROCESS, implicit ? 2 : 1, "%s", failure.v6);
        } else {
            gdebug_printf(GDEBUG_PROCESS, 0, "%s", failure.v6);
            return -1;
        }
    }
    if (!want4 && !want6) {
        gdebug_printf(GDEBUG_PROCESS, 0, "%s", failure.none);
        return -1;
    }
    return 0;
}

void close_listen_sockets(ListenSockets* sockets) {
    for (int i = 0; i < sockets->count; ++i)
        net_disconnect(sockets->socket[i]);
    *sockets = ListenSockets();
}

int write_port_file(const char* path, const ListenSockets& sockets) {
    std::string temporary = std::string(path) + ".tmp";
    FILE* f = std::fopen(temporary.c_str(), "w");
    if (f == nullptr)
        return -1;
    std::fprintf(f, "%d\n%d\n%d\n", sockets.port[SERVICE_ODBC], sockets.port[SERVICE_HTTP],
                 sockets.port[SERVICE_HTTPS]);
    bool written = std::fclose(f) == 0;
    if (!written || std::rename(temporary.c_str(), path) != 0) {
        unlink(temporary.c_str());
        return -1;
    }
    return 0;
}
