// Request and expected-reply bytes of zvdbsrv tests, written out field by field in one byte
// order (the frame length is always big-endian), independently of the client library's codec.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>

#include "srv_raw_client.h"

struct WireBytes {
    bool big = false;
    Bytes b;
    WireBytes& u8(uint8_t v) {
        b.push_back(v);
        return *this;
    }
    WireBytes& u16(uint16_t v) {
        if (big) {
            b.push_back(static_cast<uint8_t>(v >> 8));
            b.push_back(static_cast<uint8_t>(v));
        } else {
            b.push_back(static_cast<uint8_t>(v));
            b.push_back(static_cast<uint8_t>(v >> 8));
        }
        return *this;
    }
    WireBytes& u32(uint32_t v) {
        for (int i = 0; i < 4; ++i)
            b.push_back(static_cast<uint8_t>(v >> (big ? 24 - 8 * i : 8 * i)));
        return *this;
    }
    WireBytes& text(const std::string& s) {
        b.insert(b.end(), s.begin(), s.end());
        return *this;
    }
    WireBytes& str(const std::string& s) {
        u16(static_cast<uint16_t>(s.size() + 1));
        text(s);
        return u8(0);
    }
    WireBytes& align() {
        const size_t pad = 4 - b.size() % 4;
        b.insert(b.end(), pad, 0);
        return *this;
    }
    // Status block: mask and all ten values.
    WireBytes& sb(uint16_t mask, std::initializer_list<int32_t> values) {
        u16(mask);
        int n = 0;
        for (int32_t v : values) {
            u32(static_cast<uint32_t>(v));
            ++n;
        }
        for (; n < 10; ++n)
            u32(0);
        return *this;
    }
    Bytes frame() const { return ::frame(b); }
};

// The 32-bit word at offset at of a frame in one byte order (the caller checks the size).
inline int32_t word_at(const Bytes& f, size_t at, bool big) {
    uint32_t v = 0;
    for (size_t i = 0; i < 4; ++i)
        v |= uint32_t{f[at + i]} << (big ? 24 - 8 * i : 8 * i);
    return static_cast<int32_t>(v);
}

// Value i of the status block that opens a reply frame (prefix, id, status, mask first).
inline int32_t sb_value(const Bytes& f, int i, bool big) {
    const size_t at = 10 + 4 * static_cast<size_t>(i);
    return f.size() >= at + 4 ? word_at(f, at, big) : 12345;
}
