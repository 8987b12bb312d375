// Bytes of the login handshake and the first messages, written out field by field for the
// scripted peer: the A03 block a connection must send, option records, plain frames and replies.
//
// Threads: one test thread.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "driver/support/stub_peer.h"
#include "support/bytes.h"

namespace vrex_test {

// The O item of a login whose data source has no options text, at the level the test binary
// tests ("" for none); each such binary defines it.
extern const char* const kLevelLoginOptions;

struct BlockItems {
    std::string dsn; // d, when not empty
    std::string charset = "ISO8859-1";
    int quoting = 0;                          // Q when above 32
    std::string options = kLevelLoginOptions; // the O item's value; no item when empty
    std::string audit;                        // a, when not empty
    bool encrypt = false;                     // e "1"
};

// The whole A03 block with this process's identity values (thread: the calling thread).
Bytes A03Block(const BlockItems& items);
// One item {tag, length or 0xFF and a 2-byte length, value}.
Bytes Item(char tag, const std::string& value);
// The end of the option records.
Bytes OptionsEnd();
// A message string element: 2-byte length, bytes.
Bytes Str(const std::string& text);
// A plain request frame: body length, message number, body.
Bytes PlainRequest(uint16_t message, const Bytes& body);
// A plain reply frame: body length, return code, rest.
Bytes PlainReply(int16_t rc, const Bytes& rest = {});
// The rest of a successful login reply: version, then the 13 native lengths 1..13.
Bytes LoginReplyRest(const std::string& version);
// The ConnectMessage body.
Bytes LoginBody(const std::string& dsn, const std::string& user, const std::string& password);

// Scripts a plain login of user "joe" with password "secret" to data source dsn, answered as a
// server of the given version that announces the default qualifier "SALES".
void ExpectPlainLogin(StubPeer& peer, const std::string& dsn, const std::string& version);
// Scripts the logout and the client's close.
void ExpectLogout(StubPeer& peer);

} // namespace vrex_test
