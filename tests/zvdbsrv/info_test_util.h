// Test support for the DBINFO tests: the "info" fixture database packed into a root by the
// stand-in server's builder, unpacked by the client library, and installed as an open database
// of the client state (no connection needed, since only mode 202 asks the server); plus the
// expected answers written out as integers and names.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "dbclient/conn/server.h"
#include "dbclient/control/client.h"
#include "dbclient/open/context.h"
#include "dbclient/schema/root_global.h"
#include "dbclient/schema/root_unpack.h"
#include "zvdbsrv/rootpack.h"
#include "zvdbsrv/schema.h"

// One token of an expected answer: a 32-bit integer, or raw bytes.
struct InfoTok {
    InfoTok(int32_t v) : is_int(true), value(v) {}
    InfoTok(std::string b) : is_int(false), bytes(std::move(b)) {}
    bool is_int;
    int32_t value = 0;
    std::string bytes;
};

// A 16-byte blank-padded name.
inline InfoTok N(const std::string& name) {
    return InfoTok(name + std::string(16 - name.size(), ' '));
}
inline InfoTok T(const std::string& raw) {
    return InfoTok(raw);
}
// n zero integers.
inline InfoTok Z(int n) {
    return InfoTok(std::string(4 * static_cast<size_t>(n), '\0'));
}

// The bytes of an answer with integers in byte order `order`.
inline std::string info_bytes(const std::vector<InfoTok>& toks, int order) {
    std::string out;
    for (const InfoTok& t : toks) {
        if (!t.is_int) {
            out += t.bytes;
            continue;
        }
        uint32_t v = static_cast<uint32_t>(t.value);
        for (int i = 0; i < 4; ++i)
            out += static_cast<char>(v >> (order == 4321 ? 24 - 8 * i : 8 * i));
    }
    return out;
}

// Qualifiers: a NUL-terminated name, a number in the first four bytes, or a set part of 16 bytes
// followed by a field part.
inline std::string QN(const std::string& name) {
    return name + std::string(4, '\0');
}
inline std::string QI(int32_t n) {
    return std::string(reinterpret_cast<const char*>(&n), 4) + std::string(4, '\0');
}
inline std::string QF(const std::string& set, const std::string& field) {
    return set + std::string(16 - set.size(), '\0') + QN(field);
}

// The fixture database as an open database of the client state, with root major `major`.
class InfoDatabase {
  public:
    InfoDatabase(int major, int open_mode, const char* fixture = "info") {
        ZvSchema schema;
        std::string err;
        const std::string path = std::string(VREX_SOURCE_DIR "/tests/fixtures/") + fixture + "/schema";
        EXPECT_TRUE(zvdb_read_schema(path, schema, err)) << err;
        ZvRootOptions opt;
        opt.major = major;
        opt.user = "CLERK";
        std::vector<uint8_t> root;
        EXPECT_TRUE(zvdb_pack_root(schema, opt, root, err)) << err;
        idb_global* g = nullptr;
        EXPECT_EQ(idb__unpack_root_object(root.data(), static_cast<uint32_t>(root.size()), idb_root_format{},
                                          nullptr, &g),
                  0);
        client_ = idb__get_client(true);
        server_.client = client_;
        ctx_.client = client_;
        ctx_.global = g;
        ctx_.server = &server_;
        ctx_.dbid = next_dbid++;
        ctx_.open_mode = open_mode;
        ctx_.next = client_->contexts;
        if (client_->contexts != nullptr)
            client_->contexts->prev = &ctx_;
        client_->contexts = &ctx_;
    }
    ~InfoDatabase() {
        if (ctx_.prev != nullptr)
            ctx_.prev->next = ctx_.next;
        else
            client_->contexts = ctx_.next;
        if (ctx_.next != nullptr)
            ctx_.next->prev = ctx_.prev;
        idb__release_root(&ctx_.global);
    }
    InfoDatabase(const InfoDatabase&) = delete;
    InfoDatabase& operator=(const InfoDatabase&) = delete;

    uint32_t dbid() const { return ctx_.dbid; }
    bool ready() const { return ctx_.global != nullptr; }

  private:
    static inline uint32_t next_dbid = 0x70000000;
    idb_client* client_ = nullptr;
    idb_server server_;
    idb_context ctx_;
};
