// The requests the handler tests send most, each a frame of the test's own bytes whose reply is
// taken apart field by field: the return code first, then the reply data in wire order.
// A reply that does not arrive or does not parse gives rc -999. One test thread at a time.
#pragma once

#include <cstdint>
#include <string>

#include "server/wire/wire_session.h"

namespace wire_test {

constexpr std::int16_t kNoReply = -999;

struct Reply {
    std::int16_t rc = kNoReply;
    Bytes data; // the payload after the return code
};

struct ErrorReply {
    std::int16_t rc = kNoReply;
    std::string state;
    std::int32_t code = 0;
    std::string text, file;
    std::int16_t line = 0;
};

// Any request: its return code and the rest of the payload.
Reply request(ClientSession& s, std::uint16_t id, const Bytes& body = {});
// The body of a statement request: the statement id, then more.
Bytes stmt_body(const ClientSession& s, std::uint32_t stmt, const Bytes& more = {});

Reply connect(ClientSession& s, const std::string& dsn, const std::string& user, const std::string& password);
// AllocStmt: the new statement id, 0 when the request failed.
std::uint32_t alloc_stmt(ClientSession& s);
// ExecDirect or Prepare of text without parameters.
Reply exec_direct(ClientSession& s, std::uint32_t stmt, const std::string& text);
Reply prepare(ClientSession& s, std::uint32_t stmt, const std::string& text);
ErrorReply error(ClientSession& s, std::uint32_t stmt);
// A request whose only element is one 16-bit value (the session setters), or a statement id and
// one value (the option messages), or a statement id and one 32-bit value.
Reply set16(ClientSession& s, std::uint16_t id, std::int16_t value);
Reply stmt16(ClientSession& s, std::uint16_t id, std::uint32_t stmt, std::int16_t value);
Reply stmt32(ClientSession& s, std::uint16_t id, std::uint32_t stmt, std::uint32_t value);

// The rows of a reply to BulkFetch: contStatus and each row's column values as text (a NULL as
// "<null>", a value as its bytes); false when the payload does not parse.
struct BulkRows {
    std::uint16_t cont = 0;
    std::vector<std::vector<Bytes>> rows;
};
bool parse_bulk(ClientSession& s, const Bytes& data, BulkRows& out);

// One column of a ResultSetDescription, and the description at the reader's position.
struct ColumnDesc {
    std::string name;
    std::uint32_t length = 0;
    std::int16_t nullability = 0;
    std::string owner;
    std::uint32_t precision = 0;
    std::int16_t scale = 0;
    std::string table;
    std::int16_t type = 0;
    std::int16_t updatable = 0;
};
std::vector<ColumnDesc> read_description(PayloadReader& in);

} // namespace wire_test
