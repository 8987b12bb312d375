// The ODBC road: records run through the driver manager and a driver library of the build (the
// ODBC 3 driver with an ODBC 3 application, or the ODBC 2 driver with an ODBC 2 application)
// against a vrexodbcd of the build: SQLPrepare, SQLBindParameter once per record and parameter
// type, SQLExecute per run, SQLRowCount, SQLFetch and SQLGetData of every value as the C type of
// its SQL type, SQLGetDiagRec for a refusal. COMMIT and ROLLBACK records go through SQLEndTran,
// "set autocommit" through the connection's autocommit attribute.
//
// Threads: one per process.
#pragma once

#include <sql.h>

#include <vector>

#include "engine/vrex.h"
#include "runner/remote_server.h"
#include "runner/road.h"

namespace sql_runner {

class OdbcRoad : public Road {
  public:
    // level: 3 or 2, the ODBC version of the application and of the driver at driver_path.
    OdbcRoad(std::string server_program, std::string driver_path, int level);
    ~OdbcRoad() override;
    const char* name() const override { return level_ == 3 ? "odbc" : "odbc2"; }
    const char* cannot_run(const vrex_test::SqlRecord& r) const override;
    bool set(const std::string& name, const std::string& value, bool started, std::string* error) override;
    bool open(const RoadSetup& setup, std::string* error) override;
    std::string refusal(int status, const std::string& sqlstate, const std::string& info) const override;
    bool prepare(const vrex_test::SqlRecord& r, std::string* failure) override;
    std::string types() override;
    std::vector<std::string> titles() override;
    std::vector<std::string> describe() override;
    bool execute(const vrex_test::SqlRecord& r, const vrex_test::SqlRun& run, std::string* failure) override;
    long row_count() override;
    int fetch(std::string* row, std::string* failure) override;
    void close() override;
    void drop() override;

  private:
    // One bound parameter: its type letter, and the buffer and indicator the driver reads.
    struct Bound {
        char letter = 0;
        std::vector<char> buffer;
        SQLLEN indicator = 0;
    };

    // Connects (after disconnecting the connection before).
    bool connect(std::string* error);
    bool bind(const vrex_test::SqlRun& run, const std::vector<ParamDesc>& descs, std::string* failure);
    std::string diagnostic(SQLSMALLINT type, SQLHANDLE handle) const;
    bool autocommit(bool on, std::string* error);

    RemoteServer server_;
    std::string driver_path_;
    int level_;
    vrex_test::TempDir odbc_dir_{"sqlodbc"}; // the driver manager's private files
    SQLHENV env_ = SQL_NULL_HENV;
    SQLHDBC dbc_ = SQL_NULL_HDBC;
    bool connected_ = false;
    int autocommit_ = -1; // a "set autocommit" made before the start, -1 none
    SQLHSTMT stmt_ = SQL_NULL_HSTMT;
    int transact_ = -1;             // the record is a COMMIT (0) or ROLLBACK (1) sent through SQLEndTran
    std::vector<int> column_types_; // engine value types of the result columns
    std::vector<std::string> column_names_;
    std::vector<Bound> bound_;
};

} // namespace sql_runner
