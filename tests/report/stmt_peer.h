// The scripted wire peer behind report statements: the login the linked driver sends for the
// engine, the request and reply bytes of executions, fetches, diagnostics and releases, and the
// fixture that connects a session to the peer and allocates one statement.
//
// Threads: one test thread; the peer answers on its own thread.
#pragma once

#include <gtest/gtest.h>
#include <sqlext.h>

#include <memory>
#include <string>

#include "driver/connect/login_bytes.h"
#include "driver/support/odbc_setup.h"
#include "driver/support/stub_peer.h"
#include "err_items.h"
#include "report/format/format_core.h"
#include "report/mgmt/engine_state.h"
#include "report/odbc/session.h"
#include "report/odbc/stmt.h"
#include "report/odbc/value.h"
#include "report/support/text_format.h"
#include "rpt_trace.h"
#include "scanned_columns.h"
#include "support/bytes.h"
#include "support/env_guard.h"
#include "support/temp_dir.h"

namespace rpt_test {

using rpt::DbSession;
using rpt::DbStmt;

using vrex_test::Bytes;
using vrex_test::ByteWriter;
using vrex_test::PlainReply;
using vrex_test::PlainRequest;
using vrex_test::Str;

inline constexpr uint16_t kColumns = 4, kStatistics = 41, kTablePrivileges = 42, kTables = 43, kAlloc = 0,
                          kError = 9, kExecDirect = 10, kFetch = 13, kFree = 15, kLogout = 8, kLogin = 5;
inline constexpr uint32_t kId = 7;

// One column of a result description: name, length, nullability, owner, precision, scale, table,
// SQL type, updatable.
struct PeerColumn {
    std::string name;
    int16_t sql_type;
    uint32_t size; // the length of a character type, else the precision
    int16_t scale = 0;
};

inline Bytes Description(std::initializer_list<PeerColumn> columns) {
    ByteWriter w;
    w.u16(static_cast<uint16_t>(columns.size()));
    for (const PeerColumn& c : columns)
        w.raw(Str(c.name))
            .u32(c.size)
            .i16(1)
            .raw(Str("OWN"))
            .u32(c.size)
            .i16(c.scale)
            .raw(Str("T"))
            .i16(c.sql_type)
            .i16(0);
    return w.bytes();
}

inline Bytes WithId(const Bytes& rest = {}) {
    return ByteWriter().u32(kId).raw(rest).bytes();
}

inline const Bytes kDrop = WithId(ByteWriter().u16(SQL_DROP).bytes());

inline Bytes Direct(const std::string& text) {
    return WithId(ByteWriter().raw(Str(text)).u16(0).bytes());
}

// A fetch of the given bound columns, and a row of 4-byte integers.
inline Bytes FetchColumns(int16_t count) {
    ByteWriter w;
    w.u32(kId).u16(static_cast<uint16_t>(count));
    for (int16_t c = 1; c <= count; ++c)
        w.i16(c);
    return w.bytes();
}

inline Bytes IntRow(std::initializer_list<int32_t> values) {
    ByteWriter w;
    w.u16(static_cast<uint16_t>(values.size()));
    uint16_t number = 1;
    for (int32_t v : values)
        w.u16(number++).u8(0).u32(4).i32(v);
    return w.bytes();
}

inline Bytes Strs(std::initializer_list<std::string> texts) {
    ByteWriter w;
    for (const std::string& t : texts)
        w.raw(Str(t));
    return w.bytes();
}

inline Bytes Diag(const std::string& sqlstate, int16_t native, const std::string& text) {
    return ByteWriter().raw(Str(sqlstate)).i16(native).raw(Str(text)).raw(Str("")).i16(0).bytes();
}

class StmtPeer : public ::testing::Test {
  protected:
    void SetUp() override {
        env_.set("VREX_SERVER", nullptr);
        rpt::autocommit_mode = -1;
        rpt_test::forget_scanned_columns();
        dsn_ = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        setup_.add_dsn(dsn_, "Server = 127.0.0.1\nService = " + peer_.port() + "\n");
        vrex_test::BlockItems items;
        items.dsn = dsn_;
        items.options = std::string(vrex_test::kLevelLoginOptions) + ",O2"; // and the engine's "Options=O2"
        // BIGINT BIT DATE DECIMAL DOUBLE FLOAT INTEGER NUMERIC REAL SMALLINT TIME TIMESTAMP TINYINT
        ByteWriter rest;
        rest.raw(Str("A.02.50"));
        for (uint16_t n : {8, 1, 6, 8, 8, 8, 4, 8, 4, 2, 6, 16, 1})
            rest.u16(n);
        peer_.Expect(vrex_test::A03Block(items), "login block")
            .Reply({0, 0})
            .Reply(vrex_test::OptionsEnd())
            .Expect(PlainRequest(kLogin, vrex_test::LoginBody(dsn_, "joe", "pw")), "login")
            .Reply(PlainReply(0, rest.bytes()))
            .Expect(PlainRequest(kAlloc, {}), "allocation")
            .Reply(PlainReply(0, WithId()));
    }
    void TearDown() override {
        rpt::qstmt.reset();
        session_.reset();
        EXPECT_EQ(peer_.Finish(), "");
    }

    // Adds the statement's release and the logout, starts the peer, connects and allocates (the
    // statement has no handle when that failed: callers check Valid).
    DbStmt& Go(bool free_answered = true) {
        if (free_answered)
            peer_.Expect(PlainRequest(kFree, kDrop), "statement dropped").Reply(PlainReply(0));
        peer_.Expect(PlainRequest(kLogout, {}), "logout").Reply(PlainReply(0)).ExpectEnd();
        peer_.Start();
        session_ = std::make_unique<DbSession>();
        const std::string spec = "DSN=" + dsn_ + ";UID=joe;PWD=pw";
        EXPECT_EQ(session_->DriverConnect(spec.c_str()), 0) << items_of(*session_);
        rpt::qstmt = std::make_unique<DbStmt>(session_.get());
        return *rpt::qstmt;
    }
    DbSession& s() { return *session_; }

    vrex_test::EnvGuard env_;
    vrex_test::OdbcSetup setup_{"[Debug]\n"};
    vrex_test::StubPeer peer_;
    std::string dsn_;
    std::unique_ptr<DbSession> session_;
};

} // namespace rpt_test
