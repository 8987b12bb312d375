// The writing statements as the parser builds them: DELETE and UPDATE over a one-table query that
// delivers the record number of each row (UPDATE's new values before it), and INSERT of a VALUES
// list or of a query's rows. Each execution changes its rows inside its own transaction level:
// all of them, or none when one fails.
//
// Threads: a statement is used by the one thread that runs it.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "engine/mgmt/column_value.h"
#include "engine/mgmt/field_def.h"
#include "engine/mgmt/host_records.h"
#include "engine/mgmt/sql_stmt.h"
#include "engine/query/query_spec.h"
#include "engine/util/handles.h"

class VDb;

class DeleteStmt : public SQLStmt {
  public:
    DeleteStmt();
    ~DeleteStmt() override;
    int close() override;
    int execute(ParamList* p) override;
    int num_params() override { return param_count; }
    int num_rows() override { return row_count; }
    int GetParamValue(int param_no, std::unique_ptr<VAL_ENTRY>* out) override;

    ParamList* params = nullptr;
    int row_count = 0;
    std::unique_ptr<QuerySpec> select;
    int param_count = 0;
};

class UpdateStmt : public SQLStmt {
  public:
    UpdateStmt();
    ~UpdateStmt() override;
    int close() override;
    int execute(ParamList* p) override;
    int num_params() override { return param_count; }
    int num_rows() override { return row_count; }
    int GetParamValue(int param_no, std::unique_ptr<VAL_ENTRY>* out) override;
    // Appends a SET column by name.
    void AddSetColumn(const char* name);

    ParamList* params = nullptr;
    int row_count = 0;
    int set_count = 0;
    std::vector<std::string> set_columns;
    std::unique_ptr<QuerySpec> select;
    int param_count = 0;
};

class InsertStmt : public SQLStmt {
  public:
    InsertStmt();
    ~InsertStmt() override;
    int close() override;
    int execute(ParamList* p) override;
    int num_params() override { return param_count; }
    int num_rows() override { return row_count; }
    int GetParamValue(int param_no, std::unique_ptr<VAL_ENTRY>* out) override;

    struct Column {
        std::string name;
        FieldHdl hdl;
        FieldInfo info;
    };
    struct Value {
        ExprPtr expr;
        FieldInfo info;
    };

    ParamList* params = nullptr;
    int row_count = 0;
    std::string qualifier;
    std::string owner;
    std::string table;
    TableHdl hdl;
    VDb* db = nullptr; // the target database, set at execution (not owned)
    std::vector<Column> columns;
    std::vector<Value> values;
    std::unique_ptr<QuerySpec> select; // the INSERT ... SELECT form, or null
    int param_count = 0;

  private:
    // Where a target's value comes from: a VALUES expression or a query column.
    struct Source {
        EXPR* expr;
        FieldInfo* info;
    };
    // The target columns paired with the sources in order; 0, or Q_INVREL / Q_INVVAL.
    int Targets(const std::vector<Source>& sources, std::vector<ColumnValue>* out);
    int ExecuteValues(ParamList* p);
    int ExecuteQuery(ParamList* p);
};
