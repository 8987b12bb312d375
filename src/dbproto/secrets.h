// Which bytes of the database protocol's frames carry secrets, so that every capture and hex dump
// of a frame, on either side, can show them as masked: the password string of an open (3/1),
// the fields after the header of the legacy logon (3/14: user and cipher text) and of the
// salted logon's second step (3/31: user and response), and the logon form object that follows
// the status block in the reply to its first step (3/30: salt and iteration count).
//
// Threads: any (pure functions).
#pragma once

#include <cstddef>
#include <cstdint>

// The bytes [from, to) of a request body (from its id on) that carry a secret, in the body's
// byte order (1234 or 4321). False (from and to untouched) for requests without one.
bool idb_request_secret_span(const uint8_t* body, std::size_t len, uint32_t byte_order, std::size_t& from,
                             std::size_t& to);

// Where the secret of the reply to request class/code starts in the reply body (the bytes from
// there to the end carry it), or 0 when the reply carries none.
std::size_t idb_reply_secret_from(uint16_t request_class, uint16_t code);
