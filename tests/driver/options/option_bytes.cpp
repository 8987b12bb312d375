// Attribute and transaction message bytes, in the host's order as the driver sends them.
#include "driver/options/option_bytes.h"

namespace vrex_test {

Bytes StatementOption(uint16_t message, uint32_t statement_id, uint32_t value, bool wide) {
    ByteWriter w;
    w.u32(statement_id);
    // The narrow form sends only the low 16 bits, so 0x10002 would go out as 2.
    if (wide)
        w.u32(value);
    else
        w.u16(static_cast<uint16_t>(value));
    return PlainRequest(message, w.bytes());
}

void ExpectOptionAccepted(StubPeer& peer, const OptionCase& c, uint32_t statement_id) {
    // The expected bytes hold c.kept, not c.value: where 5000000000 is set as the row limit, the
    // peer waits for 0xFFFFFFFF.
    if (c.message != 0)
        peer.Expect(StatementOption(c.message, statement_id, c.kept, c.wide), std::to_string(c.attribute))
            .Reply(PlainReply(0));
}

Bytes ConnectionCode(uint16_t message, uint16_t code) {
    return PlainRequest(message, ByteWriter().u16(code).bytes());
}

void RefuseWith(StubPeer& peer, uint32_t statement_id, const std::string& sqlstate, int16_t native,
                const std::string& text) {
    // A refusal takes two exchanges: the -1 carries no text, so the driver must ask for the record
    // with message 9.
    peer.Reply(PlainReply(-1))
        .Expect(PlainRequest(9, ByteWriter().u32(statement_id).bytes()), "diagnostic request")
        .Reply(PlainReply(
            0, ByteWriter().raw(Str(sqlstate)).i16(native).raw(Str(text)).raw(Str("srv.c")).i16(7).bytes()));
}

} // namespace vrex_test
