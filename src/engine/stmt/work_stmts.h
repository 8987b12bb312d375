// BEGIN WORK, COMMIT WORK and ROLLBACK WORK: one transaction level across every open database.
// None has a result set. Each registers itself with Mgmt as the last step of its constructor,
// which takes it over; create them with new and end them through Mgmt (DropStmt, CloseDb).
//
// Threads: one thread at a time uses the engine.
#pragma once

#include "engine/mgmt/sql_stmt.h"

class BeginWorkStmt : public SQLStmt {
  public:
    BeginWorkStmt();
    ~BeginWorkStmt() override;
    int execute(ParamList* params) override;
};

class CommitWorkStmt : public SQLStmt {
  public:
    CommitWorkStmt();
    ~CommitWorkStmt() override;
    int execute(ParamList* params) override;
};

class RollbackWorkStmt : public SQLStmt {
  public:
    RollbackWorkStmt();
    ~RollbackWorkStmt() override;
    int execute(ParamList* params) override;
};
