// Encoding and decoding one element against bytes written out by a test: the element's bytes come
// from its own encoder into a buffer of exactly ElementSize bytes, and decoding runs over a heap
// copy of exactly the given bytes, so a read past them is an AddressSanitizer error.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "server/proto/codec.h"
#include "server/proto/element.h"
#include "support/bytes.h"

namespace server_test {

using vrex_test::ByteOrder;
using vrex_test::Bytes;
using vrex_test::ByteWriter;

// One column of a ResultSetDescription as the wire carries it (short string forms).
inline ByteWriter& column_description(ByteWriter& w, std::string_view name, uint32_t length,
                                      int16_t nullability, std::string_view owner, uint32_t precision,
                                      int16_t scale, std::string_view table, int16_t type,
                                      int16_t updatable) {
    w.u16(static_cast<uint16_t>(name.size())).text(name).u32(length).i16(nullability);
    w.u16(static_cast<uint16_t>(owner.size())).text(owner).u32(precision).i16(scale);
    w.u16(static_cast<uint16_t>(table.size())).text(table).i16(type).i16(updatable);
    return w;
}

inline ClientCodec codec_of(char order) {
    return ClientCodec{order};
}

inline ByteOrder order_of(char order) {
    return order == 'L' ? ByteOrder::Little : ByteOrder::Big;
}

// A client in Roman-8 talking to the server in ISO 8859-1.
inline ClientCodec roman8_codec(char order) {
    return ClientCodec{order, CharsetIsoToRoman8(), CharsetRoman8ToIso()};
}

// The element's encoding; empty with ok false when PutElement fails or writes other than
// ElementSize bytes.
inline Bytes encode(AbstractElement& e, const ClientCodec& codec, bool* ok = nullptr) {
    Bytes out(e.ElementSize());
    uint8_t* cur = out.data();
    const bool put = e.PutElement(cur, out.data() + out.size(), codec);
    const bool whole = put && cur == out.data() + out.size();
    if (ok)
        *ok = whole;
    return whole ? out : Bytes{};
}

// Decodes bytes into e; consumed receives the bytes the element took.
inline bool decode(AbstractElement& e, const Bytes& bytes, const ClientCodec& codec,
                   size_t* consumed = nullptr) {
    std::unique_ptr<uint8_t[]> body(new uint8_t[bytes.size() ? bytes.size() : 1]);
    std::copy(bytes.begin(), bytes.end(), body.get());
    uint8_t* cur = body.get();
    const bool ok = e.GetElement(cur, body.get() + bytes.size(), codec);
    if (consumed)
        *consumed = static_cast<size_t>(cur - body.get());
    return ok;
}

} // namespace server_test
