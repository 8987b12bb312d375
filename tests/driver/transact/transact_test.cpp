// Transactions against scripted peers: one message per logged-in connection with the completion
// type as given, the environment's walk over its connections (skipping those never connected or
// logged out, going on after a failure, which stays on its connection's queue), and refusals
// without an exchange.
#include <gtest/gtest.h>

#include <sqlext.h>

#include <memory>
#include <string>

#include "driver/handles/entry.h"
#include "driver/handles/registry.h"
#include "driver/options/logged_in.h"
#include "driver/transact/transact.h"

namespace {

using vrex_test::StubPeer;
using vrexdrv::ApiEndTran;
using vrexdrv::ApiTransact;

class Transact : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_EQ(vrexdrv::ApiAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env_), SQL_SUCCESS);
    }
    void TearDown() override { EXPECT_EQ(vrexdrv::ApiFreeHandle(SQL_HANDLE_ENV, env_), SQL_SUCCESS); }
    SQLHDBC NewConnection() {
        SQLHDBC dbc = nullptr;
        EXPECT_EQ(vrexdrv::ApiAllocHandle(SQL_HANDLE_DBC, env_, &dbc), SQL_SUCCESS);
        return dbc;
    }
    // Logs dbc in to peer, whose script so far is the login; the steps after it follow.
    void LogIn(SQLHDBC dbc, StubPeer& peer, const std::string& dsn) {
        peer.Start();
        ASSERT_EQ(vrex_test::ConnectJoe(dbc, dsn), SQL_SUCCESS) << Diag(dbc);
    }
    static std::string Diag(SQLHDBC dbc) {
        return vrex_test::NewestDiag(*static_cast<vrexdrv::Connection*>(dbc));
    }
    static vrex_test::Bytes TransactRequest(uint16_t type) { return vrex_test::ConnectionCode(44, type); }

    vrex_test::OdbcSetup setup_;
    SQLHENV env_ = nullptr;
};

// One message on the connection's session per call, the type passed on as it is; a type the
// server refuses brings the server's record.
TEST_F(Transact, ConnectionSendsTheTypeItIsGiven) {
    StubPeer peer;
    const std::string dsn = vrex_test::PeerDsn(setup_, peer);
    vrex_test::ExpectPlainLogin(peer, dsn, "A.02.60");
    peer.Expect(TransactRequest(SQL_ROLLBACK), "rollback")
        .Reply(vrex_test::PlainReply(0))
        .Expect(TransactRequest(SQL_COMMIT), "commit")
        .Reply(vrex_test::PlainReply(0))
        .Expect(TransactRequest(7), "unknown type");
    vrex_test::RefuseWith(peer, 0, "HY012", 12, "invalid transaction operation code");
    vrex_test::ExpectLogout(peer);
    SQLHDBC dbc = NewConnection();
    LogIn(dbc, peer, dsn);
    EXPECT_EQ(ApiEndTran(SQL_HANDLE_DBC, dbc, SQL_ROLLBACK), SQL_SUCCESS);
    EXPECT_EQ(ApiTransact(env_, dbc, SQL_COMMIT), SQL_SUCCESS) << "the connection handle wins";
    EXPECT_EQ(ApiEndTran(SQL_HANDLE_DBC, dbc, 7), SQL_ERROR);
    EXPECT_EQ(Diag(dbc), "HY012 12 invalid transaction operation code");
    EXPECT_EQ(vrexdrv::ApiDisconnect(dbc), SQL_SUCCESS);
    EXPECT_EQ(peer.Finish(), "");
}

// Never connected, or logged out: transactions and statements refused with nothing sent, and the
// connections skipped by the environment.
TEST_F(Transact, ConnectionNotLoggedIn) {
    StubPeer peer;
    const std::string dsn = vrex_test::PeerDsn(setup_, peer);
    vrex_test::ExpectPlainLogin(peer, dsn, "A.02.60");
    vrex_test::ExpectLogout(peer);
    SQLHDBC never = NewConnection();
    SQLHDBC gone = NewConnection();
    LogIn(gone, peer, dsn);
    ASSERT_EQ(vrexdrv::ApiDisconnect(gone), SQL_SUCCESS);
    EXPECT_EQ(peer.Finish(), "");
    for (SQLHDBC dbc : {never, gone}) {
        EXPECT_EQ(ApiEndTran(SQL_HANDLE_DBC, dbc, SQL_COMMIT), SQL_ERROR);
        EXPECT_EQ(Diag(dbc), "08003 1054 connection not open");
        SQLHANDLE stmt = nullptr;
        EXPECT_EQ(vrexdrv::ApiAllocHandle(SQL_HANDLE_STMT, dbc, &stmt), SQL_ERROR);
        EXPECT_EQ(stmt, nullptr);
        EXPECT_EQ(Diag(dbc), "08003 1054 connection not open") << "no statement either";
    }
    EXPECT_EQ(ApiEndTran(SQL_HANDLE_ENV, env_, SQL_COMMIT), SQL_SUCCESS);
    EXPECT_EQ(ApiTransact(env_, SQL_NULL_HDBC, SQL_ROLLBACK), SQL_SUCCESS);
    EXPECT_EQ(Diag(never), "");
    EXPECT_EQ(Diag(gone), "");
}

// The environment walks its connections in order: the first one's session is gone, the second
// still commits; the call answers the first failure, which stays on the first connection's queue.
TEST_F(Transact, EnvironmentGoesOnAfterAFailure) {
    StubPeer first_peer;
    StubPeer second_peer;
    const std::string first_dsn = vrex_test::PeerDsn(setup_, first_peer);
    const std::string second_dsn = vrex_test::PeerDsn(setup_, second_peer);
    vrex_test::ExpectPlainLogin(first_peer, first_dsn, "A.02.60");
    first_peer.Close();
    vrex_test::ExpectPlainLogin(second_peer, second_dsn, "A.02.60");
    second_peer.Expect(TransactRequest(SQL_COMMIT), "environment commit")
        .Reply(vrex_test::PlainReply(0))
        .Expect(TransactRequest(SQL_ROLLBACK), "environment rollback")
        .Reply(vrex_test::PlainReply(0));
    vrex_test::ExpectLogout(second_peer);
    SQLHDBC first = NewConnection();
    SQLHDBC never = NewConnection();
    SQLHDBC second = NewConnection();
    LogIn(first, first_peer, first_dsn);
    LogIn(second, second_peer, second_dsn);
    EXPECT_EQ(first_peer.Finish(), "");
    // A record left from an earlier call goes when the walk reaches the connection.
    VREX_POST_DIAG(*static_cast<vrexdrv::Connection*>(second), SQL_ERROR, vrexdrv::Diag::InternalError);

    EXPECT_EQ(ApiEndTran(SQL_HANDLE_ENV, env_, SQL_COMMIT), SQL_ERROR);
    EXPECT_EQ(Diag(first), "08S01 3047 communication failure");
    EXPECT_EQ(Diag(second), "");
    EXPECT_EQ(Diag(never), "");
    EXPECT_EQ(ApiTransact(env_, SQL_NULL_HDBC, SQL_ROLLBACK), SQL_ERROR);
    EXPECT_EQ(Diag(first), "08S01 3047 communication failure");
    EXPECT_EQ(vrexdrv::ApiDisconnect(second), SQL_SUCCESS);
    EXPECT_EQ(second_peer.Finish(), "");
}

TEST_F(Transact, UnknownHandlesAndTypes) {
    SQLHDBC dbc = NewConnection();
    int on_stack = 0;
    EXPECT_EQ(ApiEndTran(SQL_HANDLE_DBC, env_, SQL_COMMIT), SQL_INVALID_HANDLE);
    EXPECT_EQ(ApiEndTran(SQL_HANDLE_ENV, dbc, SQL_COMMIT), SQL_INVALID_HANDLE);
    EXPECT_EQ(ApiEndTran(SQL_HANDLE_ENV, &on_stack, SQL_COMMIT), SQL_INVALID_HANDLE);
    EXPECT_EQ(ApiEndTran(SQL_HANDLE_STMT, dbc, SQL_COMMIT), SQL_ERROR);
    EXPECT_EQ(ApiTransact(&on_stack, SQL_NULL_HDBC, SQL_COMMIT), SQL_INVALID_HANDLE);
    EXPECT_EQ(ApiTransact(env_, &on_stack, SQL_COMMIT), SQL_INVALID_HANDLE);
}

} // namespace
