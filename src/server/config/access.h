// CfgAccess: a list of address rules of the [Access] or [Encryption] section. Each rule allows
// (Allow, On) or denies (Deny, Off) peers of one address, subnet or host, or ALL; the heaviest
// matching rule decides, equal weights deny. Host names are resolved once, when the rule is added:
// peers are judged by their address only, never by a name looked up for them. An entry names one
// set of hosts whatever the sockets: an IPv4 host or network written IPv4-mapped (::ffff:a.b.c.d)
// is the IPv4 rule it names, and entries no peer can match (the IPv4-compatible form, the
// unspecified address) or that name a port are malformed. An IPv4 peer is judged by its mapped
// form on every socket, an IPv4 rule weighing as its mapped form (a /8 as a /104): an IPv6 prefix
// that covers the mapped addresses ::ffff:0:0/96 (such as [::]/64) names every IPv4 host on every
// socket, and weighs less than any IPv4 rule.
//
// Threads: built by one thread while the configuration is read; read-only afterwards, so any number
// of threads may call Allowed and Item.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "common/tcputil.h"

inline constexpr int CFG_ACCESS_ALLOW = 1; // Allow, On
inline constexpr int CFG_ACCESS_DENY = 2;  // Deny, Off

struct AddrListFree {
    void operator()(net_addrlist* list) const { net_free_addrlist(list); }
};

struct CfgAccessRule {
    int type = CFG_ACCESS_ALLOW;
    int af = 0;             // 4 IPv4 literal, 6 IPv6 literal, 0 otherwise (trace lines)
    int order = 0;          // prefix length, 0 when the entry has none
    uint32_t ipv4_mask = 0; // 0 when the entry has none
    bool has_host = false;  // false for ALL
    std::string host;       // as written, without brackets
    std::unique_ptr<net_addrlist, AddrListFree> addresses;
};

class CfgAccess {
  public:
    // Parses one entry (modified in place while parsed) and appends its rule. Returns 0 (added, or
    // nothing to add for an empty text), 1 when the host does not resolve (nothing added, nothing
    // traced), or -1 when the entry is malformed (traced).
    int Add(char* text, bool allow);

    // 1 when the list lets the connected peer in (access list) or demands encryption (encryption
    // list), 0 when not, -1 when the peer's address cannot be obtained. A list without rules gives 1.
    int Allowed(int socket) const;

    // The rule at index, or null outside 0..Count()-1.
    const CfgAccessRule* Item(int index) const;
    int Count() const { return static_cast<int>(rules_.size()); }

  private:
    std::vector<CfgAccessRule> rules_;
};

// The IPv4 hosts an IPv6 rule names through the IPv4-mapped addresses, as "0.0.0.0/0, every IPv4
// host" for a prefix that covers them all; empty for an IPv4 rule, ALL, and a prefix that reaches
// none of them.
std::string cfg_access_ipv4_hosts(const CfgAccessRule& rule);
