// Request and reply bytes of the attribute and transaction messages for the scripted peer, written
// field by field: option messages with a statement id and a 32- or 16-bit value, the connection's
// messages with a 16-bit value alone, and the server's diagnostic fetched after a refusal.
//
// Threads: one test thread.
#pragma once

#include <sqlext.h>

#include <cstdint>
#include <string>

#include "driver/connect/login_bytes.h"

namespace vrex_test {

// A statement option request: statement id, then a 32-bit value (wide) or a 16-bit code.
Bytes StatementOption(uint16_t message, uint32_t statement_id, uint32_t value, bool wide);
// A value that does not fit in 32 bits where SQLULEN is wider (kept as 0xFFFFFFFF), else the
// largest 32-bit value.
inline const SQLULEN kAbove32 = sizeof(SQLULEN) > 4 ? static_cast<SQLULEN>(5000000000ull) : 0xFFFFFFFFu;

// One statement attribute value: what is set, the option message that carries it (0: nothing is
// sent), the width of its element, and the value kept (clamped or cut to its low 32 bits).
struct OptionCase {
    SQLINTEGER attribute;
    SQLULEN value;
    uint16_t message;
    bool wide;
    uint32_t kept;
};
// Scripts the case's option message with statement_id, accepted; nothing when it sends none.
void ExpectOptionAccepted(StubPeer& peer, const OptionCase& c, uint32_t statement_id);

// A connection request whose body is one 16-bit code (access mode, autocommit, isolation,
// transaction type).
Bytes ConnectionCode(uint16_t message, uint16_t code);
// Scripts a refusal of the request just expected: return code -1, then the diagnostic request for
// statement_id and its answer {sqlstate, native, text}.
void RefuseWith(StubPeer& peer, uint32_t statement_id, const std::string& sqlstate, int16_t native,
                const std::string& text);

} // namespace vrex_test
