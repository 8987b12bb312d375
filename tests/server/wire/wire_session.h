// A driver's session as the wire tests play it: the A03 handshake, then request frames built from
// the test's own bytes (plain, or secure with an RSA-encrypted session key block and an AES body)
// and reply frames read and decrypted on the client's side. Integers are written and read in the
// client's byte order by the test's own writer, never by the server's codec. One test thread owns
// each session.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "server/wire/wire_conn.h"
#include "server/wire/wire_handshake.h"
#include "support/bytes.h"

namespace wire_test {

using vrex_test::ByteOrder;
using vrex_test::ByteWriter;

// Message ids of the requests.
enum Msg : std::uint16_t {
    kAllocStmt = 0,
    kColumns = 4,
    kConnect = 5,
    kDisconnect = 8,
    kError = 9,
    kExecDirect = 10,
    kExecute = 11,
    kFetch = 13,
    kForeignKeys = 14,
    kFreeStmt = 15,
    kGetCursorName = 16,
    kGetData = 17,
    kGetRowNumber = 18,
    kGetTypeInfo = 19,
    kPrepare = 23,
    kPrimaryKeys = 24,
    kRowCount = 25,
    kSetAccessMode = 26,
    kSetAutocommit = 27,
    kSetCursorConcurrency = 28,
    kSetCursorName = 29,
    kSetCursorType = 30,
    kSetMaxLength = 31,
    kSetMaxRows = 32,
    kSetNoscanOption = 33,
    kSetRetrieveData = 35,
    kSetRowsetSize = 36,
    kSetTransactionIsolation = 38,
    kSetUseBookmarks = 39,
    kSpecialColumns = 40,
    kStatistics = 41,
    kTablePrivileges = 42,
    kTables = 43,
    kTransact = 44,
    kGetProp = 45,
    kSetProp = 46,
    kBulkFetch = 47,
};

// Bytes written as hexadecimal pairs separated by blanks ("00 0A"); quoted text in between stands
// for its characters ("00 02 'ID' 00").
Bytes hex(std::string_view text);

// A string element: 16-bit length (0xFFFF and a 32-bit length from 65535 bytes up), the bytes.
ByteWriter& put_str(ByteWriter& w, std::string_view s);

// Reads a reply payload field by field in the client's order; a read past the end sets failed.
class PayloadReader {
  public:
    PayloadReader(const Bytes& payload, ByteOrder order) : b_(payload), order_(order) {}
    std::uint16_t u16();
    std::int16_t i16() { return static_cast<std::int16_t>(u16()); }
    std::uint32_t u32();
    std::int32_t i32() { return static_cast<std::int32_t>(u32()); }
    std::uint8_t u8();
    std::string str();
    Bytes raw(std::size_t n);
    std::size_t left() const { return failed_ ? 0 : b_.size() - at_; }
    bool failed() const { return failed_; }

  private:
    bool need(std::size_t n);
    const Bytes& b_;
    ByteOrder order_;
    std::size_t at_ = 0;
    bool failed_ = false;
};

class ClientSession {
  public:
    ClientSession(WireConn& conn, char order) : conn_(conn), letter_(order) {}

    // The A03 handshake with items; a reply with the 'k' item makes the session secure.
    Got handshake(const std::vector<A03Item>& items, A03Reply* reply = nullptr);

    char letter() const { return letter_; }
    ByteOrder order() const { return letter_ == 'L' ? ByteOrder::Little : ByteOrder::Big; }
    ByteWriter writer() const { return ByteWriter(order()); }
    bool secure() const { return secure_; }
    const Bytes& public_key() const { return public_key_; }
    std::uint16_t key_bits() const { return key_bits_; }
    const Bytes& session_key() const { return aes_key_; }
    WireConn& conn() { return conn_; }

    // A fresh AES key of n bytes, RSA-encrypted to the current public key: the block goes with the
    // next secure request, whose body and later ones are encrypted with the new key.
    void rekey(std::size_t n = 16);
    // The key block the next request carries instead (raw bytes of a test; the AES key stays).
    void set_key_block(Bytes block) { key_block_ = std::move(block); }

    // The request frame: plain, or secure with the pending key block (one is made first when the
    // session has no key yet and the body is not empty).
    Bytes frame(std::uint16_t id, const Bytes& body);
    // Sends a request and reads its reply payload (decrypted); raw receives the reply frame.
    Got call(std::uint16_t id, const Bytes& body, Bytes& payload, Bytes* raw = nullptr);
    Got read_reply(Bytes& payload, Bytes* raw = nullptr);

  private:
    WireConn& conn_;
    char letter_;
    bool secure_ = false;
    Bytes public_key_;
    std::uint16_t key_bits_ = 0;
    Bytes aes_key_;
    Bytes key_block_;
};

} // namespace wire_test
