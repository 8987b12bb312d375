// The SQL case runner: runs one case file (tests/sql/README.md) on one road against a zvdbsrv
// started for it and exits 0 when every record behaved as written, 1 otherwise.
//
// Usage: sql_runner [--road engine|wire|odbc|odbc2] [--number N] FILE (FILE as the messages should
// name it, relative to the working folder; N numbers the file among the corpus, so that the remote
// roads alternate plain and secure sessions by file).
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "engine/vrex.h"
#include "runner/check.h"
#include "runner/engine_road.h"
#include "runner/odbc_road.h"
#include "runner/session.h"
#include "runner/wire_road.h"

namespace {

// The record being run, for the message of a panic that ends the process.
std::string g_where;

void on_panic(const char* text, const char* source_path, int line) {
    std::fprintf(stderr, "%s: engine panic \"%s\" at %s:%d\n", g_where.c_str(), text ? text : "",
                 source_path ? source_path : "?", line);
}

std::unique_ptr<sql_runner::Road> make_road(const std::string& name) {
    if (name == "engine")
        return std::make_unique<sql_runner::EngineRoad>();
    if (name == "wire")
        return std::make_unique<sql_runner::WireRoad>(VREXODBCD_PATH);
    if (name == "odbc")
        return std::make_unique<sql_runner::OdbcRoad>(VREXODBCD_PATH, VREX_DRIVER_PATH, 3);
    if (name == "odbc2")
        return std::make_unique<sql_runner::OdbcRoad>(VREXODBCD_PATH, VREX_DRIVER2_PATH, 2);
    return nullptr;
}

} // namespace

int main(int argc, char** argv) {
    std::string road_name = "engine", file;
    int number = 0;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--road") == 0 && i + 1 < argc)
            road_name = argv[++i];
        else if (std::strcmp(argv[i], "--number") == 0 && i + 1 < argc)
            number = std::atoi(argv[++i]);
        else if (file.empty() && argv[i][0] != '-')
            file = argv[i];
        else
            file.clear(), i = argc;
    }
    std::unique_ptr<sql_runner::Road> road = file.empty() ? nullptr : make_road(road_name);
    if (road == nullptr) {
        std::fprintf(stderr, "usage: %s [--road engine|wire|odbc|odbc2] [--number N] FILE\n", argv[0]);
        return 2;
    }
    std::vector<vrex_test::SqlRecord> records = vrex_test::read_sql_file(file);
    sql_runner::Session session(SQL_FIXTURES_DIR, ZVDBSRV_PATH, *road, number);
    vrex_hdlr(on_panic);
    sql_runner::Checker checker(file, *road);
    for (const vrex_test::SqlRecord& r : records) {
        g_where = file + ":" + std::to_string(r.line);
        if (!r.error.empty()) {
            checker.fail(r.line, r.error);
            continue;
        }
        if (checker.skipped(r))
            continue;
        std::string error;
        if (r.kind == vrex_test::SqlRecordKind::Directive) {
            if (!session.directive(r, &error))
                checker.fail(r.line, error);
            continue;
        }
        if (!session.start(&error)) {
            checker.fail(r.line, error);
            break;
        }
        checker.run(r);
    }
    if (checker.failures() > 0) {
        std::fprintf(stderr, "%s: %d failure(s)\n", file.c_str(), checker.failures());
        return 1;
    }
    return 0;
}
