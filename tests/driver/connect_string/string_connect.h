// The fixture of the connection-string tests that call the driver's entry functions: an
// environment and connection of the driver itself, private driver-manager files, data sources that
// point at a scripted peer, and the peer's login scripts.
#pragma once

#include <gtest/gtest.h>

#include <sqlext.h>

#include <string>

#include "driver/connect/connect_entry.h"
#include "driver/connect/driver_connect.h"
#include "driver/connect/login_bytes.h"
#include "driver/handles/connection.h"
#include "driver/handles/entry.h"
#include "driver/support/odbc_fixture.h"
#include "driver/support/stub_peer.h"

namespace vrex_test {

using vrexdrv::Connection;

struct Call {
    SQLRETURN rc;
    std::string out;
    SQLSMALLINT length;
};

class StringConnect : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_EQ(vrexdrv::ApiAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env_), SQL_SUCCESS);
        ASSERT_EQ(vrexdrv::ApiAllocHandle(SQL_HANDLE_DBC, env_, &dbc_), SQL_SUCCESS);
    }
    void TearDown() override { EXPECT_EQ(vrexdrv::ApiFreeHandle(SQL_HANDLE_ENV, env_), SQL_SUCCESS); }
    Connection& conn() { return *static_cast<Connection*>(dbc_); }

    // A data source of its own pointing at the peer.
    std::string PeerDsn(const StubPeer& peer) {
        static int count = 0;
        const std::string name = "dc" + std::to_string(++count);
        setup_.add_dsn(name, "Server = 127.0.0.1\nService = " + peer.port() + "\n");
        return name;
    }
    Call Driver(const std::string& in, SQLUSMALLINT completion, SQLSMALLINT size = 512,
                SQLHWND window = nullptr) {
        SQLCHAR out[512] = {};
        Call c{};
        c.length = -1;
        c.rc = vrexdrv::ApiDriverConnect(dbc_, window, reinterpret_cast<const SQLCHAR*>(in.c_str()), SQL_NTS,
                                         size > 0 ? out : nullptr, size, &c.length, completion);
        c.out = reinterpret_cast<char*>(out);
        return c;
    }
    Call Browse(const std::string& in) {
        SQLCHAR out[512] = {};
        Call c{};
        c.rc = vrexdrv::ApiBrowseConnect(dbc_, reinterpret_cast<const SQLCHAR*>(in.c_str()), SQL_NTS, out,
                                         sizeof out, &c.length);
        c.out = reinterpret_cast<char*>(out);
        return c;
    }
    // The newest diagnostic: "SQLSTATE native text", or "" when none is queued.
    std::string Diag() {
        if (conn().ErrorCount() == 0)
            return "";
        auto r = conn().TakeNewest();
        return std::string(r->sqlstate.Text()) + " " + std::to_string(r->native) + " " + r->text.Text();
    }
    // The handshake of a plain A03 session for the data source name.
    static void Handshake(StubPeer& peer, const std::string& dsn) {
        BlockItems items;
        items.dsn = dsn;
        items.options = "O3DT,O3SC";
        peer.Expect(A03Block(items), "login block")
            .Reply({0, 0})
            .Reply(Item('V', "A.04.20"))
            .Reply(OptionsEnd());
    }
    static void Login(StubPeer& peer, const std::string& dsn, const std::string& user,
                      const std::string& pwd) {
        peer.Expect(PlainRequest(5, LoginBody(dsn, user, pwd)), "login")
            .Reply(PlainReply(0, LoginReplyRest("A.02.60")));
    }
    static void Logout(StubPeer& peer) {
        peer.Expect(PlainRequest(8, {}), "logout").Reply(PlainReply(0)).ExpectEnd();
    }
    // A data source at the peer, which then serves one plain login and logout; returns its name.
    std::string StartLoginScript(StubPeer& peer, const std::string& user, const std::string& pwd) {
        const std::string dsn = PeerDsn(peer);
        Handshake(peer, dsn);
        Login(peer, dsn, user, pwd);
        Logout(peer);
        peer.Start();
        return dsn;
    }
    static Bytes SetProp(const std::string& name, const std::string& value) {
        return PlainRequest(46, ByteWriter().u32(0).raw(Str(name)).raw(Str(value)).bytes());
    }

    OdbcSetup setup_;
    SQLHANDLE env_ = nullptr;
    SQLHANDLE dbc_ = nullptr;
};

} // namespace vrex_test
