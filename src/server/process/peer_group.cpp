// The group a peer address is counted in (see peer_group.h).
#include "server/process/peer_group.h"

#include <arpa/inet.h>

#include <cstring>

std::string peer_group(std::string_view address) {
    // A zone index ("fe80::1%eth0") names the interface, not the host.
    std::string text(address.substr(0, address.find('%')));
    if (text.find(':') == std::string::npos)
        return std::string(address);
    unsigned char bytes[16];
    if (inet_pton(AF_INET6, text.c_str(), bytes) != 1)
        return std::string(address);
    static const unsigned char kMapped[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff};
    char out[INET6_ADDRSTRLEN];
    if (std::memcmp(bytes, kMapped, sizeof kMapped) == 0)
        return inet_ntop(AF_INET, bytes + 12, out, sizeof out) != nullptr ? out : std::string(address);
    std::memset(bytes + 8, 0, 8);
    if (inet_ntop(AF_INET6, bytes, out, sizeof out) == nullptr)
        return std::string(address);
    return std::string(out) + "/64";
}
