// The databases of one case file: private copies of fixture databases in a temporary root, with
// their generated data files, served by a zvdbsrv started for the file and opened through the
// file's road. The directives "database", "server" and "generate" describe it before the first
// statement; "set" changes an engine setting at any point, through the road.
//
// Threads: one per process, as the engine.
#pragma once

#include <string>
#include <vector>

#include "runner/road.h"
#include "support/sql_case_file.h"
#include "support/temp_dir.h"
#include "support/zvdbsrv_process.h"

namespace sql_runner {

class Session {
  public:
    // fixtures: the folder of fixture databases; zvdbsrv: the server's program; file_number
    // picks a remote road's plain or secure session.
    Session(std::string fixtures, std::string zvdbsrv, Road& road, int file_number);

    // Applies one directive record; false with the reason in *error.
    bool directive(const vrex_test::SqlRecord& r, std::string* error);
    // Starts the server and opens the databases, once; false with the reason in *error.
    bool start(std::string* error);
    bool started() const { return started_; }

  private:
    bool add_database(const std::vector<std::string>& w, std::string* error);
    bool generate(const std::vector<std::string>& w, const std::string& line, std::string* error);
    bool set(const std::vector<std::string>& w, std::string* error);

    std::string fixtures_;
    std::string zvdbsrv_;
    vrex_test::TempDir root_{"sqlcase"};
    std::vector<std::string> server_settings_;
    std::vector<DatabaseOpen> databases_;
    std::vector<std::pair<std::string, std::string>> settings_; // made before the start
    Road& road_;
    int file_number_;
    vrex_test::ZvdbsrvProcess server_;
    bool started_ = false;
};

} // namespace sql_runner
