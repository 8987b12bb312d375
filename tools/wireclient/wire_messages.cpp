// The wire client's messages: each builds its request body, exchanges it and reads its reply.
#include "wireclient/wire_session.h"

namespace wire {

namespace {

constexpr int EXCHANGE_FAILED = -2;
constexpr size_t RETURN_CODE = 2;

// The reply body after its return code.
Reader body_of(const std::vector<uint8_t>& reply) {
    Reader r(reply.data(), reply.size());
    r.take(RETURN_CODE);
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
    int rc;
    std::vector<uint8_t> reply;
    if (!request(MSG_CONNECT, w.bytes(), &rc, &reply))
        return EXCHANGE_FAILED;
    if (rc == RC_SUCCESS && !reply.empty()) {
        Reader r = body_of(reply);
        version_ = r.str();
    }
    return rc;
}

int Session::alloc_stmt(uint32_t* statement) {
    int rc;
    std::vector<uint8_t> reply;
    if (!request(MSG_ALLOC_STMT, {}, &rc, &reply))
        return EXCHANGE_FAILED;
    Reader r = body_of(reply);
    *statement = rc == RC_SUCCESS ? r.u32() : 0;
    return rc;
}

int Session::exec_direct(uint32_t statement, const std::string& sql, std::vector<Column>* columns) {
    Writer w;
    w.u32(statement);
    w.str(sql);
    w.u16(0); // no parameters
    int rc;
    std::vector<uint8_t> reply;
    if (!request(MSG_EXEC_DIRECT, w.bytes(), &rc, &reply))
        return EXCHANGE_FAILED;
    columns->clear();
    if (rc == RC_SUCCESS && !reply.empty()) {
        Reader r = body_of(reply);
        if (!read_description(r, columns))
            return fail("malformed result description"), EXCHANGE_FAILED;
    }
    return rc;
}

int Session::bulk_fetch(uint32_t statement, const std::vector<Column>& columns,
                        std::vector<std::vector<std::string>>* rows, bool* more) {
    Writer w;
    w.u32(statement);
    int rc;
    std::vector<uint8_t> reply;
    if (!request(MSG_BULK_FETCH, w.bytes(), &rc, &reply))
        return EXCHANGE_FAILED;
    rows->clear();
    *more = false;
    if (rc != RC_SUCCESS)
        return rc;
    Reader r = body_of(reply);
    uint16_t status = r.u16();
    uint16_t count = r.u16();
    for (uint16_t i = 0; i < count; ++i) {
        std::vector<std::string> row;
        if (!read_row(r, columns, &row))
            return fail("malformed row"), EXCHANGE_FAILED;
        rows->push_back(std::move(row));
    }
    *more = status != RC_NO_DATA;
    return rc;
}

int Session::bulk_fetch_count(uint32_t statement, int* rows, bool* more) {
    Writer w;
    w.u32(statement);
    int rc;
    std::vector<uint8_t> reply;
    if (!request(MSG_BULK_FETCH, w.bytes(), &rc, &reply))
        return EXCHANGE_FAILED;
    Reader r = body_of(reply);
    uint16_t status = r.u16();
    *rows = rc == RC_SUCCESS ? r.u16() : 0;
    *more = rc == RC_SUCCESS && status != RC_NO_DATA;
    return rc;
}

// A Fetch request for the first n columns; the reply in *reply.
int Session::fetch_request(uint32_t statement, int n, std::vector<uint8_t>* reply) {
    Writer w;
    w.u32(statement);
    w.u16(static_cast<uint16_t>(n));
    for (int i = 1; i <= n; ++i)
        w.u16(static_cast<uint16_t>(i));
    int rc;
    return request(MSG_FETCH, w.bytes(), &rc, reply) ? rc : EXCHANGE_FAILED;
}

int Session::fetch_undecoded(uint32_t statement, int n) {
    std::vector<uint8_t> reply;
    return fetch_request(statement, n, &reply);
}

int Session::fetch(uint32_t statement, const std::vector<Column>& columns, std::vector<std::string>* row) {
    std::vector<uint8_t> reply;
    int rc = fetch_request(statement, static_cast<int>(columns.size()), &reply);
    if (rc == EXCHANGE_FAILED)
        return rc;
    row->clear();
    if (rc != RC_SUCCESS)
        return rc;
    Reader r = body_of(reply);
    if (!read_row(r, columns, row))
        return fail("malformed row"), EXCHANGE_FAILED;
    return rc;
}

int Session::error(uint32_t statement, Diagnostic* diagnostic) {
    Writer w;
    w.u32(statement);
    int rc;
    std::vector<uint8_t> reply;
    if (!request(MSG_ERROR, w.bytes(), &rc, &reply))
        return EXCHANGE_FAILED;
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
    int rc;
    std::vector<uint8_t> reply;
    return request(MSG_SET_AUTOCOMMIT, w.bytes(), &rc, &reply) ? rc : EXCHANGE_FAILED;
}

int Session::transact(bool rollback) {
    Writer w;
    w.u16(rollback ? 1 : 0);
    int rc;
    std::vector<uint8_t> reply;
    return request(MSG_TRANSACT, w.bytes(), &rc, &reply) ? rc : EXCHANGE_FAILED;
}

int Session::free_stmt(uint32_t statement, int option) {
    Writer w;
    w.u32(statement);
    w.u16(static_cast<uint16_t>(option));
    int rc;
    std::vector<uint8_t> reply;
    return request(MSG_FREE_STMT, w.bytes(), &rc, &reply) ? rc : EXCHANGE_FAILED;
}

int Session::disconnect() {
    int rc;
    std::vector<uint8_t> reply;
    return request(MSG_DISCONNECT, {}, &rc, &reply) ? rc : EXCHANGE_FAILED;
}

} // namespace wire
