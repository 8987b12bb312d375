// The statements that define the engine's in-memory objects: CREATE VIEW, DROP VIEW and FIELD.
// None has a result set. Each registers itself with Mgmt as the last step of its constructor,
// which takes it over; create them with new and end them through Mgmt (DropStmt, CloseDb).
//
// Threads: one thread at a time uses the engine.
#pragma once

#include <string>

#include "engine/mgmt/field_def.h"
#include "engine/mgmt/sql_stmt.h"
#include "engine/mgmt/view.h"

class CreateViewStmt : public SQLStmt {
  public:
    explicit CreateViewStmt(ViewRef view);
    ~CreateViewStmt() override;
    // Adds the view to the view list; 0 or -1.
    int execute(ParamList* params) override;

  private:
    ViewRef view_;
};

class DropViewStmt : public SQLStmt {
  public:
    DropViewStmt(const char* qualifier, const char* owner, const char* name);
    ~DropViewStmt() override;
    // Drops the first view of that name (and owner when given); 0 or -1.
    int execute(ParamList* params) override;

  private:
    std::string qualifier_;
    std::string owner_;
    std::string name_;
};

class FieldStmt : public SQLStmt {
  public:
    explicit FieldStmt(FieldDefRef def);
    ~FieldStmt() override;
    // Stores the definition for its column (replacing an earlier one); the expression form is
    // refused with Q_SORRY. 0 or -1.
    int execute(ParamList* params) override;
    // The definition the statement stores.
    const FieldDef& def() const { return *def_; }

  private:
    FieldDefRef def_;
};
