// A road from a case file's records to the engine: the engine interface itself, the wire protocol
// through vrexodbcd, or an ODBC driver under the driver manager. The checker runs every record
// through one road and compares what it answers in the case file's written forms; what differs
// by road (how a refusal reads, which records a road cannot run) is the road's to say.
//
// Threads: one per process, as the engine.
#pragma once

#include <string>
#include <vector>

#include "support/sql_case_file.h"

namespace sql_runner {

// One database of a case file as its road opens it.
struct DatabaseOpen {
    std::string name; // the folder name, which the database server serves it as
    int rw_mode = 1;
    int lock_mode = 0;
    std::string alias;
};

// What a road connects to: the database server and the file's databases, with the engine settings
// the file made before its first statement.
struct RoadSetup {
    std::string root;           // the file's private folder
    std::string server_address; // the database server's "host:port"
    std::vector<DatabaseOpen> databases;
    std::vector<std::pair<std::string, std::string>> settings; // "set NAME VALUE" before the start
    int file_number = 0; // decides the plain or secure session of a remote road
};

class Road {
  public:
    virtual ~Road() = default;
    // The road's name as a "skipif" line names it.
    virtual const char* name() const = 0;

    // Why the road cannot run a kind of record at all, or null: the road's own skip list.
    virtual const char* cannot_run(const vrex_test::SqlRecord&) const { return nullptr; }

    // An engine setting of a "set" line: before open (started false) or between records.
    virtual bool set(const std::string& name, const std::string& value, bool started, std::string* error) = 0;
    // Opens the databases; false with the reason in *error.
    virtual bool open(const RoadSetup& setup, std::string* error) = 0;

    // The outcome a refusal with this engine status, SQLSTATE and info text shows on this road.
    virtual std::string refusal(int status, const std::string& sqlstate, const std::string& info) const = 0;

    // Prepares a statement; false with the refusal's outcome in *failure.
    virtual bool prepare(const vrex_test::SqlRecord& r, std::string* failure) = 0;
    // The prepared statement's result columns: their type letters, and their names.
    virtual std::string types() = 0;
    virtual std::vector<std::string> titles() = 0;
    // One line per column as a "describe" record writes it (only the engine interface has them).
    virtual std::vector<std::string> describe() = 0;
    // Executes with the run's parameters; false with the outcome in *failure.
    virtual bool execute(const vrex_test::SqlRecord& r, const vrex_test::SqlRun& run,
                         std::string* failure) = 0;
    // Rows of the result or rows changed, right after execute.
    virtual long row_count() = 0;
    // The next row in written form: 1 a row, 0 the end, -1 a refusal (its outcome in *failure).
    virtual int fetch(std::string* row, std::string* failure) = 0;
    // Closes the result (the statement stays prepared), and drops the statement.
    virtual void close() = 0;
    virtual void drop() = 0;
};

} // namespace sql_runner
