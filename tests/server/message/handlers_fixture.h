// The fixture of the message handler tests: a session over the test database with a SQL server of
// its own, running each message's handler and reading back statements and diagnostics.
// Thread rule: one test thread, one engine per process (as the session fixture it extends).
#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "server/message/fake_session.h"
#include "server/proto/message_catalog.h"
#include "server/proto/message_frame.h"
#include "server/proto/message_options.h"
#include "server/proto/message_session.h"
#include "server/proto/message_statement.h"
#include "server/session/request_table.h"
#include "server/session/sql_server.h"
#include "server/session/statement.h"
#include "server/statement/session_fixture.h"

namespace vrex_test {

class Handlers : public vrex_test::ServerSession {
  protected:
    void TearDown() override {
        server_.statements.Clear();
        ServerSession::TearDown();
    }

    // Runs the message's handler, which never ends the session by its result.
    template <class M> int16_t Run(M& m) {
        EXPECT_TRUE(ExecuteRequest(m, server_));
        return m.ReturnCode();
    }
    uint32_t Alloc() {
        AllocStmtMessage m;
        EXPECT_EQ(Run(m), 0);
        EXPECT_NE(m.statementId->value, 0u);
        return m.statementId->value;
    }
    std::unique_ptr<ExecDirectMessage> ExecDirect(uint32_t id, const char* sql) {
        auto m = std::make_unique<ExecDirectMessage>();
        m->statementId->value = id;
        m->statement->value = sql;
        Run(*m);
        return m;
    }
    // The newest diagnostic of the statement (0: the session), removed by the request.
    std::unique_ptr<ErrorMessage> Error(uint32_t id) {
        auto m = std::make_unique<ErrorMessage>();
        m->statementId->value = id;
        Run(*m);
        return m;
    }
    Statement* Find(uint32_t id) { return server_.statements.Find(id); }
    bool NothingQueued() {
        for (Statement* s = server_.statements.First(); s; s = server_.statements.Next())
            if (s->Errors().ListSize() != 0)
                return false;
        return server_.errors.ListSize() == 0;
    }

    SqlServer server_;
};

} // namespace vrex_test
