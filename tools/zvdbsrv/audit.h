// zvdbsrv's audit request 3/20: u8 mode (0 and 1 replace the connection's records, 2 appends),
// u32 length, the record's bytes. The records are kept per connection and each is written to the
// trace (letter D, level 1) with bytes outside printable ASCII shown as \xHH.
//
// Threads: single-threaded; called by the poll loop only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "zvdbsrv/requests.h"

// Most record bytes one connection may keep; a record beyond it gets condition -21.
inline constexpr std::size_t ZV_AUDIT_MAX_BYTES = 1u << 20;

bool zv_audit(ZvRequestCtx& ctx);

// The trace form of a record: printable ASCII as it is, other bytes as \xHH.
std::string zv_audit_text(const uint8_t* data, std::size_t n);
