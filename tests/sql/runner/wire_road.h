// The wire road: records sent through the wire protocol to a vrexodbcd of the build (the wire
// client of tools/wireclient): Prepare, Execute with the run's parameters, RowCount, BulkFetch
// and the Error message for a refusal. COMMIT and ROLLBACK records go through the Transact
// message, "set autocommit" through SetAutocommit; files alternate plain and secure sessions.
//
// Threads: one per process.
#pragma once

#include <deque>

#include "runner/remote_server.h"
#include "runner/road.h"
#include "wireclient/wire_session.h"

namespace sql_runner {

class WireRoad : public Road {
  public:
    explicit WireRoad(std::string server_program) : server_(std::move(server_program)) {}
    const char* name() const override { return "wire"; }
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
    // Opens a session and logs in (after closing the one before).
    bool connect(std::string* error);
    // The outcome of a failed request: the statement's (0: the session's) diagnostic.
    std::string diagnostic(int rc, uint32_t statement);

    RemoteServer server_;
    wire::Session session_;
    int autocommit_ = -1; // a "set autocommit" made before the start, -1 none
    uint32_t statement_ = 0;
    int transact_ = -1; // the record is a COMMIT (0) or ROLLBACK (1) sent as Transact
    std::vector<wire::Column> columns_;
    std::deque<std::vector<wire::Value>> rows_; // fetched, not yet handed out
    bool more_ = false;
};

} // namespace sql_runner
