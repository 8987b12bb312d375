// The group of a peer address (see peer_group.h).
#include "server/process/peer_group.h"

#include <arpa/inet.h>
#include <netinet/in.h>

#include <cstring>

namespace {

// Address texts longer than this are no addresses.
constexpr size_t MAX_ADDRESS_TEXT = 63;
constexpr size_t PREFIX_BYTES = 8; // of a /64

} // namespace

std::string peer_group(std::string_view address) {
    if (address.empty() || address.size() > MAX_ADDRESS_TEXT)
        return std::string(address);
    // Brackets and a zone ("[fe80::1%eth0]") are not part of the address.
    std::string_view bare = address;
    if (bare.size() >= 2 && bare.front() == '[' && bare.back() == ']')
        bare = bare.substr(1, bare.size() - 2);
    bare = bare.substr(0, bare.find('%'));
    char text[MAX_ADDRESS_TEXT + 1];
    std::memcpy(text, bare.data(), bare.size());
    text[bare.size()] = '\0';

    in_addr v4{};
    if (inet_pton(AF_INET, text, &v4) == 1)
        return text;
    in6_addr v6{};
    if (inet_pton(AF_INET6, text, &v6) != 1)
        return std::string(address);
    char out[INET6_ADDRSTRLEN];
    if (IN6_IS_ADDR_V4MAPPED(&v6)) {
        std::memcpy(&v4, &v6.s6_addr[12], sizeof v4);
        return inet_ntop(AF_INET, &v4, out, sizeof out) != nullptr ? out : std::string(address);
    }
    std::memset(&v6.s6_addr[PREFIX_BYTES], 0, sizeof v6.s6_addr - PREFIX_BYTES);
    if (inet_ntop(AF_INET6, &v6, out, sizeof out) == nullptr)
        return std::string(address);
    return std::string(out) + "/64";
}
