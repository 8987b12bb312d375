// Helpers of the in-process lock and transaction tests of zvdbsrv: a small database (a manual
// master with a name and a number, a detail with a chain to it and an array item), requests
// written out as bytes, and a server state with any number of connections that have the
// database open, driven frame by frame through the request handling.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "zvdbsrv/locks.h"
#include "zvdbsrv/records.h"
#include "zvdbsrv/session.h"
#include "zvdbsrv/state.h"

namespace locks_test {

using Bytes = std::vector<uint8_t>;

inline const char* kSchema = R"(
item CUST X4
item NAME X8
item N    I2
item AMT  I1
item TAGS 2X4
set CUSTOMERS manual
  items CUST NAME N
  key CUST
set ORDERS detail
  items CUST AMT TAGS
  path CUST to CUSTOMERS
)";

inline Bytes le32(int32_t v) {
    const uint32_t u = static_cast<uint32_t>(v);
    return {static_cast<uint8_t>(u), static_cast<uint8_t>(u >> 8), static_cast<uint8_t>(u >> 16),
            static_cast<uint8_t>(u >> 24)};
}

inline Bytes cat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

// A 16-byte set or item field: a number, or "@" (both blank-padded).
inline Bytes field(int number) {
    Bytes f = number == 0 ? Bytes{'@'} : le32(number);
    f.resize(16, ' ');
    return f;
}

// One descriptor: length word, set field, [item field, operator, value], padded to 4.
inline Bytes desc(int set, int item = -1, const char* op = nullptr, Bytes value = {}, int32_t length = -1) {
    Bytes body = field(set);
    if (item >= 0)
        body = cat({body, field(item)});
    if (op)
        body = cat({body, Bytes(op, op + 2), value});
    Bytes d = cat({le32(length >= 0 ? length : static_cast<int32_t>(4 + body.size())), body});
    d.resize((d.size() + 3) & ~size_t{3}, 0);
    return d;
}

// Fields of a lock or unlock request on dbid 1.
inline Bytes db_mode(uint8_t mode) {
    return {1, 0, mode};
}
inline Bytes set_mode(uint8_t mode, int16_t set) {
    return {1, 0, mode, static_cast<uint8_t>(set), 0};
}
inline Bytes list_mode(uint8_t mode, std::initializer_list<Bytes> descs, int32_t total_fix = 0) {
    Bytes list = cat(descs);
    list = cat({le32(static_cast<int32_t>(list.size()) + total_fix), list});
    return cat({{1, 0, mode, 0, 0, 0}, le32(static_cast<int32_t>(list.size())), list});
}

inline Bytes num(int32_t v) {
    return le32(v);
}
inline Bytes text(const char* t) {
    return Bytes(t, t + std::strlen(t));
}

struct Reply {
    int status = -1, id = -1, cond = -999;
    int32_t v[10] = {}; // the status block's values
    Bytes data;         // what follows the status block and its pad (a get's record)
};

class LockServer {
  public:
    LockServer() {
        std::string err;
        EXPECT_TRUE(zvdb_parse_schema(kSchema, "locks", schema_, err)) << err;
        shared_.codec.reset(Buffer_New());
        shared_.records = std::make_shared<ZvRecordsShared>();
        shared_.records->stores.push_back(std::make_unique<ZvStore>(schema_));
    }
    ~LockServer() {
        for (auto& c : conns_)
            if (c)
                zv_locks_conn_ended(shared_, *c);
    }

    // A connection that has database 1 open for writing.
    ZvConn& connect() {
        auto c = std::make_unique<ZvConn>();
        c->handshaken = true;
        c->id = static_cast<uint32_t>(conns_.size() + 1);
        auto open = std::make_unique<ZvOpenDb>();
        open->db = 0;
        open->mode = 1;
        open->cursor = shared_.records->stores[0]->new_cursor();
        if (!c->records)
            c->records = std::make_shared<ZvConnRecords>();
        c->records->open.push_back(std::move(open));
        conns_.push_back(std::move(c));
        return *conns_.back();
    }
    void drop(ZvConn& c) {
        zv_locks_conn_ended(shared_, c);
        for (auto& p : conns_)
            if (p.get() == &c)
                p.reset();
    }

    // Sends 3/code with fields; the connection's output afterwards (empty while it waits).
    Bytes send(ZvConn& c, uint8_t code, const Bytes& fields) {
        const Bytes body = cat({{++req_, 0, 3, 0, code, 0}, fields});
        zv_handle_frame(shared_, c, body.data(), static_cast<uint32_t>(body.size()));
        return take(c);
    }
    int32_t lock(ZvConn& c, const Bytes& fields) { return parse(send(c, 4, fields)).cond; }
    int32_t unlock(ZvConn& c, const Bytes& fields) { return parse(send(c, 5, fields)).cond; }
    uint8_t last_id() const { return req_; }

    static Bytes take(ZvConn& c) {
        Bytes out = std::move(c.out);
        c.out.clear();
        return out;
    }
    // Frame: u32 length (big-endian), u16 id, u16 status, then for status 0 u16 mask and ten i32
    // (a get's record follows).
    static Reply parse(const Bytes& f) {
        Reply r;
        if (f.size() < 8)
            return r;
        r.id = f[4] | f[5] << 8;
        r.status = f[6] | f[7] << 8;
        if (r.status != 0 || f.size() < 4 + 4 + 2 + 40)
            return r;
        for (int i = 0; i < 10; ++i) {
            const uint8_t* p = &f[10 + 4 * static_cast<size_t>(i)];
            r.v[i] = static_cast<int32_t>(p[0] | p[1] << 8 | p[2] << 16 | uint32_t{p[3]} << 24);
        }
        r.cond = r.v[0];
        if (f.size() > 52)
            r.data.assign(f.begin() + 52, f.end());
        return r;
    }

  private:
    ZvSchema schema_;
    ZvShared shared_;
    std::vector<std::unique_ptr<ZvConn>> conns_;
    uint8_t req_ = 0;
};

// Fields of a CUSTOMERS put, or an update of the current record (code 9): dbid 1, set 1, mode 1,
// list "@", pad, record length, then CUST, NAME and N.
inline Bytes customer_write(const char* cust, const char* name, int32_t n) {
    Bytes rec = cat({text(cust), text(name), num(n)});
    return cat({{1, 0, 1, 0, 1, 2, 0, '@', 0, 0}, le32(static_cast<int32_t>(rec.size())), rec});
}
// Fields of a directed get (mode 4) of CUSTOMERS record n: makes it current.
inline Bytes customer_get(int32_t n) {
    return cat({{1, 0, 1, 0, 4, 2, 0, '@', 0}, le32(16), num(n)});
}

} // namespace locks_test
