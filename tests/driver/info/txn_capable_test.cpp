// SQL_TXN_CAPABLE on a logged-in connection: asked of the server as its session property
// TxnCapable, SQL_TC_NONE when it answers 0 and SQL_TC_DML when 1; a server that knows no such
// property gets its refusal fetched and dropped, and the answer is SQL_TC_DML as before.
#include <gtest/gtest.h>

#include <sqlext.h>

#include <string>

#include "driver/handles/entry.h"
#include "driver/info/connection_handles.h"
#include "driver/info/info_entry.h"
#include "driver/options/logged_in.h"

namespace {

using vrex_test::ByteWriter;
using vrex_test::Str;

struct Case {
    const char* name;
    const char* answer; // null: the server refuses the property
    SQLUSMALLINT expected;
};

class TxnCapable : public vrex_test::ConnectionHandles, public ::testing::WithParamInterface<Case> {
  protected:
    vrex_test::OdbcSetup setup_;
    vrex_test::StubPeer peer_;
};

TEST_P(TxnCapable, AskedOfTheServer) {
    const Case& c = GetParam();
    const std::string dsn = vrex_test::PeerDsn(setup_, peer_);
    vrex_test::ExpectPlainLogin(peer_, dsn, "A.02.60");
    peer_.Expect(vrex_test::PlainRequest(45, ByteWriter().u32(0).raw(Str("TxnCapable")).bytes()),
                 "session property");
    if (c.answer == nullptr)
        vrex_test::RefuseWith(peer_, 0, "01000", 3048, "property name unknown");
    else
        peer_.Reply(vrex_test::PlainReply(0, Str(c.answer)));
    vrex_test::ExpectLogout(peer_);
    peer_.Start();
    ASSERT_EQ(vrex_test::ConnectJoe(dbc_, dsn), SQL_SUCCESS);
    SQLUSMALLINT capable = 99;
    EXPECT_EQ(vrexdrv::ApiGetInfo(dbc_, SQL_TXN_CAPABLE, &capable, sizeof capable, nullptr), SQL_SUCCESS);
    EXPECT_EQ(capable, c.expected);
    EXPECT_EQ(vrex_test::NewestDiag(conn()), "");
    EXPECT_EQ(vrexdrv::ApiDisconnect(dbc_), SQL_SUCCESS);
    EXPECT_EQ(peer_.Finish(), "");
}

INSTANTIATE_TEST_SUITE_P(Answers, TxnCapable,
                         ::testing::Values(Case{"None", "0", SQL_TC_NONE}, Case{"Dml", "1", SQL_TC_DML},
                                           Case{"UnknownProperty", nullptr, SQL_TC_DML}),
                         [](const ::testing::TestParamInfo<Case>& info) {
                             return std::string(info.param.name);
                         });

} // namespace
