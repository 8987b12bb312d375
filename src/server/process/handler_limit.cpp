// The limit on client handlers at once (see handler_limit.h).
#include "server/process/handler_limit.h"

#include <sys/resource.h>

#include <algorithm>
#include <climits>

#include "common/gdebug.h"
#include "common/tcputil.h"

int handler_limit_for(int setting, long long file_limit) {
    if (setting > 0)
        return setting;
    const long long held = (file_limit - HANDLER_FD_RESERVE) / HANDLER_FDS;
    return static_cast<int>(std::clamp(held, 1LL, static_cast<long long>(INT_MAX)));
}

int handler_limit(int setting) {
    struct rlimit limit = {};
    long long files = 1024;
    if (getrlimit(RLIMIT_NOFILE, &limit) == 0)
        files = limit.rlim_cur == RLIM_INFINITY ? LLONG_MAX : static_cast<long long>(limit.rlim_cur);
    return handler_limit_for(setting, files);
}

bool handler_admitted(int socket, int running, int limit) {
    if (running < limit)
        return true;
    char address[64] = "";
    if (net_peer_addr(socket, NET_ADDR_NUMERICHOST | NET_ADDR_NOSERV, nullptr, address, sizeof address) ==
        nullptr)
        address[0] = '\0';
    gdebug_printf(GDEBUG_PROCESS, 0, "Too many client handlers (limit %d) - dropping connection from %s",
                  limit, address[0] != '\0' ? address : "unknown peer");
    return false;
}
