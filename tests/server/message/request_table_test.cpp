// The session's table of request handlers: every message id the wire layer makes a message for has
// exactly one handler and no other id has one; a message whose id has no handler ends the session
// instead of running another class's handler.
#include <gtest/gtest.h>

#include "odbcproto/ids.h"
#include "server/proto/message.h"
#include "server/session/request_table.h"
#include "server/session/sql_server.h"

namespace {

using namespace odbcproto;

TEST(RequestTable, EveryIdWithAMessageClassHasAHandlerAndNoOtherIdHasOne) {
    for (int id = -1; id <= 0x10000; ++id)
        EXPECT_EQ(HasHandler(id), id >= 0 && id <= 0xFFFF && MessageHasClass(id)) << id;
}

// A message of an id the table does not know, within its range and beyond it.
template <int Id> class Stray final : public MessageOf<Id> {};

TEST(RequestTable, AMessageWithoutAHandlerEndsTheSession) {
    SqlServer server;
    Stray<MSG_CANCEL> known_id;
    EXPECT_FALSE(ExecuteRequest(known_id, server));
    Stray<200> unknown_id;
    EXPECT_FALSE(ExecuteRequest(unknown_id, server));
    Stray<-3> negative_id;
    EXPECT_FALSE(ExecuteRequest(negative_id, server));
    EXPECT_EQ(known_id.ReturnCode(), 0);
    EXPECT_EQ(server.errors.ListSize(), 0u);
    EXPECT_EQ(server.statements.ListSize(), 0u);
}

} // namespace
