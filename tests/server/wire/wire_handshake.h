// The opening handshakes as a driver sends them, written byte by byte: the A03 items (tag, one
// length byte or 255 and two length bytes high first, the value) and the end item with its padding,
// the A02 block of 78 bytes, and the reading of an A03 reply or refusal. One test thread at a time.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "server/wire/wire_conn.h"

namespace wire_test {

struct A03Item {
    std::uint8_t tag;
    std::string value;
};

// Appends one item in the short form below 255 bytes of value and the long form from 255 up.
void put_a03_item(Bytes& out, std::uint8_t tag, std::string_view value);

// The opening bytes (order letter, revision), the items, and the end item with padding bytes.
Bytes a03_request(char order, const std::vector<A03Item>& items, std::uint8_t revision = 30,
                  std::uint8_t padding = 0);

// The items of an ordinary client in ISO 8859-1 on LINUX, user "tester"; more go after them.
std::vector<A03Item> client_items(std::vector<A03Item> more = {});

// The A02 opening: order letter, revision, then text NUL-padded to 78 bytes.
Bytes a02_request(char order, std::uint8_t revision, std::string_view text);

struct A03Reply {
    Bytes raw;                  // every byte read
    bool refused = false;       // two equal nonzero leading bytes
    std::string refusal;        // the refusal text as sent
    std::vector<A03Item> items; // in reply order, end item excluded
    // The value of the last item with tag, or nothing.
    const std::string* find(std::uint8_t tag) const;
};

// Reads an A03 reply or refusal; Ok only when it was well formed.
Got read_a03_reply(WireConn& conn, A03Reply& reply);

} // namespace wire_test
