// A rows-in-memory database that SQL can name: the columns of the query tests' RowsDb without
// their type mark, opened through the engine interface as an IMAGE6 database. A String column
// named "NAME:30" is NAME, 30 characters wide (else the RowsDb width).
//
// Threads: test code, one thread.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/mgmt/sql_stmt.h"
#include "engine/parser/parse_actions.h"
#include "engine/query/rows_db.h"

namespace stmt_test {

class SqlRowsDb : public query_test::RowsDb {
  public:
    explicit SqlRowsDb(std::vector<query_test::RowsTable> t);
    const char* GetName() override { return "ROWS"; }
    int FindField(int table_idx, const char* name, int kind) override;
    int GetFieldInfo(const FieldHdl& hdl, FieldInfo* info) override;

  private:
    std::vector<std::vector<std::string>> names_; // per table, the column names without '#'
    std::vector<std::vector<int>> widths_;        // per table, a String column's own width or 0
};

// T (K int, NAME text, V int, the record number ROWID) with three rows, U (K int, W int) with three rows; the
// real parser installed; the database open as "ROWS".
class SqlTest : public ::testing::Test {
  protected:
    void SetUp() override;
    void TearDown() override;

    // Parses text into a statement: null with q_status / q_info set on failure.
    std::unique_ptr<SQLStmt> Prepare(const char* text);
    // Executes and fetches every row (at most max_rows_), each as its values joined by '|' (NULL
    // as "-"); the status that ended the fetching in *status.
    std::vector<std::string> Rows(SQLStmt* s, int* status);
    // The tables the database opens with; a fixture may give its own.
    virtual std::vector<query_test::RowsTable> Tables();

    ParseActions* previous_ = nullptr;
    int max_rows_ = 100;
};

} // namespace stmt_test
