// The group a peer address is counted in by the limits before login (the delay of failed logins,
// the handlers per peer): one host holds a whole IPv6 /64, so an IPv6 peer is counted by its /64
// prefix, while an IPv4 peer is its own group.
//
// Threads: any (no state).
#pragma once

#include <string>
#include <string_view>

// The group of a numeric peer address: an IPv4 address as it is; an IPv6 address its /64 prefix
// ("2001:db8:1:2::/64", a zone index dropped); an IPv4-mapped IPv6 address the IPv4 address. Any
// other text (a name, an unparsable address) is its own group, as it is.
std::string peer_group(std::string_view address);
