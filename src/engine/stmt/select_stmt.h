// SelectStmt: a prepared SELECT. It owns its query, runs it at execute, hands out its rows with an
// optional LIMIT, describes its result columns and converts each value to the client's form
// through holders allocated once per statement.
//
// Threads: a statement is used by the one thread that runs it.
#pragma once

#include <memory>
#include <vector>

#include "engine/mgmt/host_records.h"
#include "engine/mgmt/sql_stmt.h"
#include "engine/query/query_spec.h"
#include "engine/stmt/direct_results.h"
#include "engine/stmt/group_results.h"

// The parameter lookup shared by the data statements: parameter param_no of params converted
// into *out; outside an execution Q_FAILED, an unknown number missing_status. 0 or -1.
int stmt_param_value(ParamList* params, int param_no, int missing_status, std::unique_ptr<VAL_ENTRY>* out);

class SelectStmt : public SQLStmt {
  public:
    SelectStmt();
    ~SelectStmt() override;

    int kind() override { return 0; }
    int close() override;
    int execute(ParamList* params) override;
    int num_result_columns() override { return select->col_cnt; }
    int num_params() override { return param_count; }
    // The rows the query holds, as many as LIMIT lets through; -1 when not known.
    int num_rows() override {
        int n = select->GetNumResultRows();
        return limit > 0 && n > limit ? limit : n;
    }
    int result_column(int i, ResultColumnDesc* desc) override;
    int fetch() override;
    int get_result(int i, ResultValue* value) override;
    int GetParamValue(int param_no, std::unique_ptr<VAL_ENTRY>* out) override;

    // One conversion buffer per result column.
    struct ValueHolder {
        std::unique_ptr<char[]> buffer;
        int size = 0;
    };

    ParamList* params = nullptr;
    std::vector<ValueHolder> values;
    std::unique_ptr<QuerySpec> select;
    int param_count = 0;
    int limit = 0;
    int fetched = 0;
    bool executed = false; // since the last successful execute, until close
    DirectResults direct;  // the columns written straight from the fetched record
    GroupResults grouped;  // the columns written straight from the fetched group record
};
