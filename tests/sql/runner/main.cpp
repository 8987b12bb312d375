// The SQL case runner: runs one case file (tests/sql/README.md) against a zvdbsrv started for it
// and exits 0 when every record behaved as written, 1 otherwise.
//
// Usage: sql_runner FILE (FILE as the messages should name it, relative to the working folder).
#include <cstdio>
#include <string>

#include "engine/vrex.h"
#include "runner/check.h"
#include "runner/session.h"

namespace {

// The record being run, for the message of a panic that ends the process.
std::string g_where;

void on_panic(const char* text, const char* source_path, int line) {
    std::fprintf(stderr, "%s: engine panic \"%s\" at %s:%d\n", g_where.c_str(), text ? text : "",
                 source_path ? source_path : "?", line);
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s FILE\n", argv[0]);
        return 2;
    }
    std::string file = argv[1];
    std::vector<vrex_test::SqlRecord> records = vrex_test::read_sql_file(file);
    sql_runner::Session session(SQL_FIXTURES_DIR, ZVDBSRV_PATH);
    vrex_hdlr(on_panic);
    sql_runner::Checker checker(file);
    for (const vrex_test::SqlRecord& r : records) {
        g_where = file + ":" + std::to_string(r.line);
        if (!r.error.empty()) {
            checker.fail(r.line, r.error);
            continue;
        }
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
