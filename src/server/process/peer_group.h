// The group a peer address is counted in by the limits before login: an IPv4 address counts on its
// own; an IPv6 host is given a whole /64 and can use any address in it, so an IPv6 address counts
// as its /64 prefix. An IPv4 address written in IPv6 form (::ffff:a.b.c.d, as an IPv6 listen
// socket sees IPv4 peers) counts as that IPv4 address.
//
// Threads: any.
#pragma once

#include <string>
#include <string_view>

// The group of a numeric peer address ("10.0.0.1" -> "10.0.0.1", "2001:db8:1:2::5" ->
// "2001:db8:1:2::/64"); a text that is neither address form is its own group.
std::string peer_group(std::string_view address);
