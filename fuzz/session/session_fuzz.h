// Fuzz entry of whole vrexodbcd sessions (libFuzzer signature; see fuzz_check.h). Each input is
// one session of the server's session code (Client: handshake, framing, the dispatcher and the
// message handlers), served on a thread of the process over a loopback connection, with the
// process's own key pair and a configuration whose data sources name the fixture database CASES
// of the in-process stand-in database server; failed logins are not slowed (LoginDelay = 0), so
// every input runs at full speed. The entry plays the driver:
//   first byte & 3 == 0 (or 3): the rest goes out as it is from the first byte (A03 or A02
//     handshake and whatever follows);
//   1: a valid A03 handshake, then requests before any login;
//   2: a valid A03 handshake and a login as user "fuzz" (password "pw"), then requests;
//   first byte & 4: the handshake names the data source that requires encryption, so the requests
//     go in encrypted frames.
// A request is a message number byte, a 16-bit little-endian body length and the body; a message
// byte with its high bit set sends the body bytes as they are instead of a framed request.
// Afterwards the driver's sending side is closed and the replies are read to the end.
//
// Threads: one entry at a time; the session runs on a thread of its own while the entry waits.
#pragma once

#include <cstddef>
#include <cstdint>

// Holds: the set-up handshake and login succeed (on one of a few tries, each on a fresh
// connection: the input has not been sent yet, so a refusal then is the machine's, not the
// input's); every session ends once the driver's side is closed (a session that never ends is a
// hang that libFuzzer reports). After each session the entry closes what the session left open,
// as the end of a handler process would, so every input starts alike.
int fuzz_vrexodbcd_session(const uint8_t* data, size_t size);
