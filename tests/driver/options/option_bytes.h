// Request and reply bytes of the attribute and transaction messages for the scripted peer, written
// field by field: option messages with a statement id and a 32- or 16-bit value, the connection's
// messages with a 16-bit value alone, and the server's diagnostic fetched after a refusal.
//
// Threads: one test thread.
#pragma once

#include <cstdint>
#include <string>

#include "driver/connect/login_bytes.h"

namespace vrex_test {

// A statement option request: statement id, then a 32-bit value (wide) or a 16-bit code.
Bytes StatementOption(uint16_t message, uint32_t statement_id, uint32_t value, bool wide);
// A connection request whose body is one 16-bit code (access mode, autocommit, isolation,
// transaction type).
Bytes ConnectionCode(uint16_t message, uint16_t code);
// Scripts a refusal of the request just expected: return code -1, then the diagnostic request for
// statement_id and its answer {sqlstate, native, text}.
void RefuseWith(StubPeer& peer, uint32_t statement_id, const std::string& sqlstate, int16_t native,
                const std::string& text);

} // namespace vrex_test
