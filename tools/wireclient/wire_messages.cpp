// The wire client's messages: each builds its request body, exchanges it and reads its reply.
#include "wireclient/wire_session.h"

namespace wire {

namespace {

// Turns each message of the session into one request body and one parsed reply. A method writes
// its fields with a Writer, exchange() sends them through Session::request and waits for the
// answer, and a Reader placed behind the return code picks out the results. Server return codes
// reach the caller unchanged, while -2 reports a failed exchange or a malformed description or
// row. Those failures also close the connection, so the session must be opened again before the
// next message.
constexpr int EXCHANGE_FAILED = -2;
constexpr size_t RETURN_CODE = 2;

// The reply body after its return code.
Reader body_of(const std::vector<uint8_t>& reply) {
    Reader r(reply.data(), reply.size());
    // The return code was already decoded by read_reply. On an empty reply this take fails, so
    // every later read from the reader gives zero or an empty string.
    r.take(RETURN_CODE);
    return r;
}

// One exchange: the reply's return code, with the reply in *reply when the caller wants it, or
// EXCHANGE_FAILED (the session's error() says why).
int exchange(Session& session, uint16_t message, const std::vector<uint8_t>& body,
             std::vector<uint8_t>* reply = nullptr) {
    std::vector<uint8_t> unread;
    int rc = 0;
    // rc holds a server code only when request() succeeded. A caller that passes no reply still
    // has the reply read off the connection, into unread.
    return session.request(message, body, &rc, reply != nullptr ? reply : &unread) ? rc : EXCHANGE_FAILED;
}

// The body of a request that names only its statement.
std::vector<uint8_t> statement_body(uint32_t statement) {
    Writer w;
    w.u32(statement);
    return std::move(w.bytes());
}

// BulkFetch reply: return code, continuation status, row count, rows.
constexpr size_t BULK_ROWS = RETURN_CODE + 4;

// One BulkFetch exchange: its return code; on success the reply, its row count and whether more
// rows follow (the rows start at BULK_ROWS).
int bulk_exchange(Session& session, uint32_t statement, std::vector<uint8_t>* reply, uint16_t* count,
                  bool* more) {
    *more = false;
    const int rc = exchange(session, MSG_BULK_FETCH, statement_body(statement), reply);
    if (rc != RC_SUCCESS)
        return rc;
    Reader r = body_of(*reply);
    // The last rows can arrive together with RC_NO_DATA, so the status decides about *more and not
    // about the rows. An empty successful reply fails the reader and gives count 0 with *more
    // false.
    const uint16_t status = r.u16();
    *count = r.u16();
    *more = r.ok() && status != RC_NO_DATA;
    return rc;
}

// The rows of a BulkFetch reply.
Reader rows_of(const std::vector<uint8_t>& reply) {
    Reader r(reply.data(), reply.size());
    // Skips six bytes: the return code, the status and the row count that bulk_exchange has read.
    r.take(BULK_ROWS);
    return r;
}

bool read_row(Reader& r, const std::vector<Column>& columns, std::vector<std::string>* row) {
    uint16_t count = r.u16();
    row->assign(count, std::string());
    for (uint16_t i = 0; i < count; ++i)
        if (!read_value(r, columns, &(*row)[i]))
            return false;
    return r.ok();
}

} // namespace

int Session::connect(const std::string& dsn, const std::string& user, const std::string& password) {
    Writer w;
    w.str(dsn);
    w.str(user);
    w.str(password);
    std::vector<uint8_t> reply;
    const int rc = exchange(*this, MSG_CONNECT, w.bytes(), &reply);
    // A success without a body keeps the version text received in the handshake.
    if (rc == RC_SUCCESS && !reply.empty()) {
        Reader r = body_of(reply);
        version_ = r.str();
    }
    return rc;
}

int Session::alloc_stmt(uint32_t* statement) {
    std::vector<uint8_t> reply;
    const int rc = exchange(*this, MSG_ALLOC_STMT, {}, &reply);
    // After a failed exchange *statement is left as it was; when the server answers with another
    // code than success it becomes 0.
    if (rc == EXCHANGE_FAILED)
        return rc;
    Reader r = body_of(reply);
    *statement = rc == RC_SUCCESS ? r.u32() : 0;
    return rc;
}

int Session::exec_direct(uint32_t statement, const std::string& sql, std::vector<Column>* columns) {
    Writer w;
    w.u32(statement);
    w.str(sql);
    w.u16(0); // no parameters
    std::vector<uint8_t> reply;
    const int rc = exchange(*this, MSG_EXEC_DIRECT, w.bytes(), &reply);
    if (rc == EXCHANGE_FAILED)
        return rc;
    columns->clear();
    // A success with an empty reply means that there is no result description, and the cleared
    // columns say so to the caller.
    if (rc == RC_SUCCESS && !reply.empty()) {
        Reader r = body_of(reply);
        if (!read_description(r, columns))
            return fail("malformed result description"), EXCHANGE_FAILED;
    }
    return rc;
}

int Session::prepare(uint32_t statement, const std::string& sql, std::vector<Column>* columns,
                     int* parameters) {
    Writer w;
    w.u32(statement);
    w.str(sql);
    std::vector<uint8_t> reply;
    const int rc = exchange(*this, MSG_PREPARE, w.bytes(), &reply);
    columns->clear();
    *parameters = 0;
    if (rc == RC_SUCCESS) {
        Reader r = body_of(reply);
        // The parameter count stands behind the description, so the description has to be read
        // completely first.
        if (!read_description(r, columns))
            return fail("malformed result description"), EXCHANGE_FAILED;
        *parameters = r.i16();
    }
    return rc;
}

int Session::execute(uint32_t statement, const std::vector<Parameter>& parameters) {
    Writer w;
    w.u32(statement);
    w.u16(static_cast<uint16_t>(parameters.size()));
    for (size_t i = 0; i < parameters.size(); ++i) {
        const Parameter& p = parameters[i];
        // Parameters are numbered from 1. A first parameter with a 4-byte value takes 2 + 2 + 1 +
        // 4 + 4 = 13 bytes; a null one sends flag 1 and length 0, and no value bytes.
        w.u16(static_cast<uint16_t>(i + 1));
        w.u16(static_cast<uint16_t>(p.sql_type));
        w.u8(p.null ? 1 : 0);
        w.u32(p.null ? 0 : static_cast<uint32_t>(p.bytes.size()));
        if (!p.null)
            w.raw(p.bytes.data(), p.bytes.size());
    }
    return exchange(*this, MSG_EXECUTE, w.bytes());
}

// The count is read as a signed 32-bit number, so 0xFFFFFFFF becomes -1. Any return code but
// success sets *rows to 0.
int Session::row_count(uint32_t statement, long* rows) {
    std::vector<uint8_t> reply;
    const int rc = exchange(*this, MSG_ROW_COUNT, statement_body(statement), &reply);
    Reader r = body_of(reply);
    *rows = rc == RC_SUCCESS ? static_cast<int32_t>(r.u32()) : 0;
    return rc;
}

int Session::bulk_fetch_values(uint32_t statement, std::vector<std::vector<Value>>* rows, bool* more) {
    std::vector<uint8_t> reply;
    rows->clear();
    uint16_t count = 0;
    const int rc = bulk_exchange(*this, statement, &reply, &count, more);
    if (rc != RC_SUCCESS)
        return rc;
    Reader r = rows_of(reply);
    for (uint16_t i = 0; i < count; ++i) {
        // Each row starts with its own number of values, so rows are sized from the reply and not
        // from a column list.
        std::vector<Value> row(r.u16());
        for (Value& v : row)
            if (!read_raw_value(r, &v))
                return fail("malformed row"), EXCHANGE_FAILED;
        rows->push_back(std::move(row));
    }
    // Catches a reply that ends between rows: the missing value count reads as 0, which gives an
    // empty row and never calls read_raw_value. With a count of 3 and two rows present, only this
    // check notices.
    if (!r.ok())
        return fail("malformed row"), EXCHANGE_FAILED;
    return rc;
}

int Session::bulk_fetch(uint32_t statement, const std::vector<Column>& columns,
                        std::vector<std::vector<std::string>>* rows, bool* more) {
    std::vector<std::vector<Value>> values;
    rows->clear();
    // The values are decoded into a local list first, so a malformed reply leaves the caller's
    // rows empty rather than partly filled.
    const int rc = bulk_fetch_values(statement, &values, more);
    if (rc != RC_SUCCESS)
        return rc;
    for (const std::vector<Value>& row : values) {
        std::vector<std::string> texts;
        for (const Value& value : row)
            texts.push_back(value_text(columns, value));
        rows->push_back(std::move(texts));
    }
    return rc;
}

int Session::bulk_fetch_count(uint32_t statement, int* rows, bool* more) {
    std::vector<uint8_t> reply;
    const int rc = exchange(*this, MSG_BULK_FETCH, statement_body(statement), &reply);
    if (rc == EXCHANGE_FAILED)
        return rc;
    Reader r = body_of(reply);
    // The status precedes the row count in the reply and must be read first, even though both are
    // ignored unless the return code is success.
    uint16_t status = r.u16();
    *rows = rc == RC_SUCCESS ? r.u16() : 0;
    *more = rc == RC_SUCCESS && status != RC_NO_DATA;
    return rc;
}

// A Fetch request for the first n columns; the reply in *reply when given.
int Session::fetch_request(uint32_t statement, int n, std::vector<uint8_t>* reply) {
    Writer w;
    w.u32(statement);
    // The column count is followed by the column numbers from 1: for n = 3 the body is 4 + 2 + 3 *
    // 2 = 12 bytes.
    w.u16(static_cast<uint16_t>(n));
    for (int i = 1; i <= n; ++i)
        w.u16(static_cast<uint16_t>(i));
    return exchange(*this, MSG_FETCH, w.bytes(), reply);
}

int Session::fetch_undecoded(uint32_t statement, int n) {
    return fetch_request(statement, n, nullptr);
}

int Session::fetch(uint32_t statement, const std::vector<Column>& columns, std::vector<std::string>* row) {
    std::vector<uint8_t> reply;
    int rc = fetch_request(statement, static_cast<int>(columns.size()), &reply);
    if (rc == EXCHANGE_FAILED)
        return rc;
    // Cleared for RC_NO_DATA and errors too, so a caller never takes the previous row for a new
    // one; a failed exchange leaves it alone.
    row->clear();
    if (rc != RC_SUCCESS)
        return rc;
    Reader r = body_of(reply);
    if (!read_row(r, columns, row))
        return fail("malformed row"), EXCHANGE_FAILED;
    return rc;
}

int Session::error(uint32_t statement, Diagnostic* diagnostic) {
    std::vector<uint8_t> reply;
    const int rc = exchange(*this, MSG_ERROR, statement_body(statement), &reply);
    // With RC_NO_DATA or any other code the diagnostic keeps its old contents, so check the return
    // code before using it.
    if (rc == RC_SUCCESS) {
        Reader r = body_of(reply);
        diagnostic->state = r.str();
        diagnostic->native = r.i16();
        diagnostic->text = r.str();
    }
    return rc;
}

int Session::set_autocommit(bool on) {
    Writer w;
    w.u16(on ? 1 : 0);
    return exchange(*this, MSG_SET_AUTOCOMMIT, w.bytes());
}

int Session::transact(bool rollback) {
    Writer w;
    // One message serves both ends of a transaction: 1 rolls back and 0 commits.
    w.u16(rollback ? 1 : 0);
    return exchange(*this, MSG_TRANSACT, w.bytes());
}

int Session::free_stmt(uint32_t statement, int option) {
    Writer w;
    w.u32(statement);
    w.u16(static_cast<uint16_t>(option));
    return exchange(*this, MSG_FREE_STMT, w.bytes());
}

int Session::disconnect() {
    // The socket stays open after a successful exchange; close() or the destructor releases it.
    return exchange(*this, MSG_DISCONNECT, {});
}

} // namespace wire
