// Requests of the handler tests (see wire_calls.h).
#include "server/wire/wire_calls.h"

namespace wire_test {

// Turns typed arguments into request bodies in the session's byte order, and replies back into
// fields. The senders write their elements with s.writer() and hand the bytes to request(), the
// one function here that calls the session; it splits the return code from the data. parse_bulk()
// and read_description() send nothing: they take apart data that a request already brought back. A
// failed call and a payload under two bytes both leave rc at kNoReply.
Reply request(ClientSession& s, std::uint16_t id, const Bytes& body) {
    Reply r;
    Bytes payload;
    if (s.call(id, body, payload) != Got::Ok || payload.size() < 2)
        return r;
    PayloadReader in(payload, s.order());
    r.rc = in.i16();
    r.data.assign(payload.begin() + 2, payload.end());
    return r;
}

Bytes stmt_body(const ClientSession& s, std::uint32_t stmt, const Bytes& more) {
    ByteWriter w = s.writer();
    w.u32(stmt).raw(more);
    return w.bytes();
}

Reply connect(ClientSession& s, const std::string& dsn, const std::string& user,
              const std::string& password) {
    ByteWriter w = s.writer();
    put_str(w, dsn);
    put_str(w, user);
    put_str(w, password);
    return request(s, kConnect, w.bytes());
}

std::uint32_t alloc_stmt(ClientSession& s) {
    Reply r = request(s, kAllocStmt);
    // One 32-bit id makes exactly four bytes, so a reply of another length counts as a failed
    // request even with return code 0.
    if (r.rc != 0 || r.data.size() != 4)
        return 0;
    return PayloadReader(r.data, s.order()).u32();
}

Reply exec_direct(ClientSession& s, std::uint32_t stmt, const std::string& text) {
    ByteWriter w = s.writer();
    w.u32(stmt);
    put_str(w, text).u16(0); // no parameters
    return request(s, kExecDirect, w.bytes());
}

Reply prepare(ClientSession& s, std::uint32_t stmt, const std::string& text) {
    ByteWriter w = s.writer();
    w.u32(stmt);
    put_str(w, text);
    return request(s, kPrepare, w.bytes());
}

ErrorReply error(ClientSession& s, std::uint32_t stmt) {
    ErrorReply e;
    Reply r = request(s, kError, stmt_body(s, stmt));
    if (r.rc == kNoReply)
        return e;
    PayloadReader in(r.data, s.order());
    e.state = in.str();
    e.code = in.i16(); // the error code travels as a 16-bit enumerated element
    e.text = in.str();
    e.file = in.str();
    e.line = in.i16();
    // One test at the end covers all the reads above. A short reply or leftover bytes set rc to
    // kNoReply, but the fields already filled stay, so look at rc first.
    e.rc = in.failed() || in.left() != 0 ? kNoReply : r.rc;
    return e;
}

Reply set16(ClientSession& s, std::uint16_t id, std::int16_t value) {
    ByteWriter w = s.writer();
    w.i16(value);
    return request(s, id, w.bytes());
}

Reply stmt16(ClientSession& s, std::uint16_t id, std::uint32_t stmt, std::int16_t value) {
    ByteWriter w = s.writer();
    w.u32(stmt).i16(value);
    return request(s, id, w.bytes());
}

Reply stmt32(ClientSession& s, std::uint16_t id, std::uint32_t stmt, std::uint32_t value) {
    ByteWriter w = s.writer();
    w.u32(stmt).u32(value);
    return request(s, id, w.bytes());
}

bool parse_bulk(ClientSession& s, const Bytes& data, BulkRows& out) {
    PayloadReader in(data, s.order());
    out = BulkRows{};
    out.cont = in.u16();
    const std::uint16_t rows = in.u16();
    // The failure test ends the loop on a truncated reply, whose count could otherwise claim up to
    // 65535 rows that are not there.
    for (std::uint16_t r = 0; r < rows && !in.failed(); ++r) {
        std::vector<Bytes> row;
        const std::uint16_t cols = in.u16();
        for (std::uint16_t c = 0; c < cols && !in.failed(); ++c) {
            in.u16(); // column number
            const bool null = in.u8() != 0;
            const std::uint32_t n = in.u32();
            // The value bytes are taken even for a NULL, or the next column would start at the
            // wrong place.
            Bytes v = in.raw(n);
            row.push_back(null ? Bytes{'<', 'n', 'u', 'l', 'l', '>'} : v);
        }
        out.rows.push_back(row);
    }
    return !in.failed() && in.left() == 0;
}

std::vector<ColumnDesc> read_description(PayloadReader& in) {
    std::vector<ColumnDesc> cols(in.u16());
    for (ColumnDesc& c : cols) {
        c.name = in.str();
        c.length = in.u32();
        c.nullability = in.i16();
        c.owner = in.str();
        c.precision = in.u32();
        c.scale = in.i16();
        c.table = in.str();
        c.type = in.i16();
        c.updatable = in.i16();
    }
    // Leftover bytes are no failure here, unlike in parse_bulk(): the reader belongs to the
    // caller, who may read on. A column count of zero gives an empty result too; in.failed() tells
    // the two apart.
    return in.failed() ? std::vector<ColumnDesc>{} : cols;
}

} // namespace wire_test
