// Handshake bytes of the driver's side (see wire_handshake.h).
#include "server/wire/wire_handshake.h"

#include <algorithm>

namespace wire_test {

// Writes the client's opening bytes and reads the server's answer. put_a03_item() encodes each
// item for a03_request(), while client_items() supplies the usual ones. read_a03_reply() uses the
// first two bytes to tell a refusal from an item list, then reads item by item up to the end item,
// with raw collecting the bytes as they come.
void put_a03_item(Bytes& out, std::uint8_t tag, std::string_view value) {
    out.push_back(tag);
    if (value.size() < 255) {
        out.push_back(static_cast<std::uint8_t>(value.size()));
    } else {
        // 255 is the marker of the long form, so a value of exactly 255 bytes already needs it. A
        // value of 300 bytes gives 255, 1, 44.
        out.push_back(255);
        out.push_back(static_cast<std::uint8_t>(value.size() >> 8));
        out.push_back(static_cast<std::uint8_t>(value.size()));
    }
    out.insert(out.end(), value.begin(), value.end());
}

Bytes a03_request(char order, const std::vector<A03Item>& items, std::uint8_t revision,
                  std::uint8_t padding) {
    Bytes out{static_cast<std::uint8_t>(order), revision};
    for (const A03Item& item : items)
        put_a03_item(out, item.tag, item.value);
    out.push_back(0x0A);
    out.push_back(padding);
    out.insert(out.end(), padding, 0xEE);
    return out;
}

std::vector<A03Item> client_items(std::vector<A03Item> more) {
    std::vector<A03Item> items = {{'c', "ISO8859-1"}, {'o', "LINUX"}, {'U', "tester"}};
    items.insert(items.end(), more.begin(), more.end());
    return items;
}

Bytes a02_request(char order, std::uint8_t revision, std::string_view text) {
    Bytes out{static_cast<std::uint8_t>(order), revision};
    Bytes block(78, 0);
    // Longer text is cut at 78 bytes, so the request is 80 bytes whatever the text.
    std::copy_n(text.begin(), std::min<std::size_t>(text.size(), 78), block.begin());
    out.insert(out.end(), block.begin(), block.end());
    return out;
}

const std::string* A03Reply::find(std::uint8_t tag) const {
    const std::string* found = nullptr;
    for (const A03Item& item : items)
        if (item.tag == tag)
            found = &item.value;
    return found;
}

Got read_a03_reply(WireConn& conn, A03Reply& reply) {
    reply = A03Reply{};
    Bytes part;
    auto take = [&](std::size_t n) {
        // Each call replaces part, so anything still needed must be copied out before the next
        // one.
        Got got = conn.recv(n, part);
        reply.raw.insert(reply.raw.end(), part.begin(), part.end());
        return got;
    };
    Got got = take(2);
    if (got != Got::Ok)
        return got;
    // Two zero bytes open an item list. Otherwise the two must match and give the length of the
    // refusal text: 5, 5 is followed by five bytes.
    if (part[0] != 0 || part[1] != 0) {
        if (part[0] != part[1])
            return Got::Error;
        reply.refused = true;
        const std::size_t n = part[0] == 0xFE ? 254 : part[0];
        if ((got = take(n)) != Got::Ok)
            return got;
        reply.refusal.assign(part.begin(), part.end());
        return Got::Ok;
    }
    for (;;) {
        if ((got = take(2)) != Got::Ok)
            return got;
        const std::uint8_t tag = part[0];
        std::size_t n = part[1];
        // Tested before the long form, because the second byte of the end item is a plain padding
        // count: 255 there means 255 bytes still to read.
        if (tag == 0x0A)
            return n == 0 ? Got::Ok : take(n);
        if (n == 255) {
            if ((got = take(2)) != Got::Ok)
                return got;
            n = static_cast<std::size_t>(part[0]) << 8 | part[1];
        }
        if ((got = take(n)) != Got::Ok)
            return got;
        reply.items.push_back({tag, std::string(part.begin(), part.end())});
    }
}

} // namespace wire_test
