// One connection's session after the access check: in a client handler, or on the listener's
// thread from foreground level 2.
#include <cerrno>
#include <cstring>
#include <ctime>

#include "common/gdebug.h"
#include "common/tcputil.h"
#include "server/config/config.h"
#include "server/process/listener.h"
#include "server/session/client.h"
#include "server/session/vrex_binding.h"

namespace {

// Numeric peer addresses are cut to this many characters.
constexpr int PEER_ADDR_MAX = 63;

// The name is the only argument passed for the format, so a format must contain exactly one %s.
// The socket is closed here, and the returned 1 lets the caller leave in the same statement.
int drop(int socket, const char* format, const char* name) {
    gdebug_printf(GDEBUG_PROCESS, 0, format, name);
    net_disconnect(socket);
    return 1;
}

} // namespace

int handle_connection(int socket) {
    Config* config = Vrex::GetConfig();
    char address[PEER_ADDR_MAX + 1] = "";
    char name[1025] = "";
    uint16_t port = 0;
    // The numeric address and the port come first. The name then is a copy of that address under
    // no_dns, which spares a name lookup, or else comes from a second call. A failure of either
    // call drops the connection.
    bool known = net_peer_addr(socket, NET_ADDR_NUMERICHOST | NET_ADDR_NOSERV, &port, address,
                               sizeof address) != nullptr;
    if (known) {
        if (config != nullptr && config->no_dns())
            std::strcpy(name, address);
        else
            known =
                net_peer_addr(socket, NET_ADDR_NOSERV | NET_ADDR_FQDN, nullptr, name, sizeof name) != nullptr;
    }
    if (!known)
        return drop(socket, "%s", "Unable to obtain peer address - dropping connection");
    const CfgAccess* access = config != nullptr ? config->access() : nullptr;
    // No configuration, no access list or an empty one lets every peer through. Once there are
    // entries, any answer other than 1 is a refusal.
    if (access != nullptr && access->Count() > 0 && access->Allowed(socket) != 1)
        return drop(socket, "Access denied - dropping connection from %s", name);

    // The inner block makes the Client's destructor run before net_disconnect, while the socket is
    // still open. Any nonzero result of the session becomes 1.
    int result;
    {
        Client client(socket, address, name, port);
        result = client.Result() == 0 ? 0 : 1;
    }
    net_disconnect(socket);
    char when[128] = "";
    std::time_t now = std::time(nullptr);
    std::tm local{};
    // If the local time cannot be had, the text stays empty and the closing line is still logged.
    if (localtime_r(&now, &local) != nullptr)
        std::strftime(when, sizeof when, "%c", &local);
    if (result == 0)
        gdebug_printf(GDEBUG_PROCESS, 1, "Completed %s:%u at %s", name, static_cast<unsigned>(port), when);
    else
        gdebug_printf(GDEBUG_PROCESS, 1, "Connection with %s:%u aborted due to failure at %s", name,
                      static_cast<unsigned>(port), when);
    return result;
}
