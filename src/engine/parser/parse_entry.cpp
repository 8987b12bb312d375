#include "engine/parser/parse_entry.h"

#include <cstdio>
#include <cstring>

#include "common/gdebug.h"
#include "engine/mgmt/host_records.h"
#include "engine/mgmt/sql_stmt.h"
#include "engine/parser/parse_actions.h"
#include "engine/parser/scanner.h"
#include "engine/util/hexdump.h"
#include "engine/util/qfail.h"
#include "engine/util/qstatus.h"

int yyparse();

namespace {

// Frees what a failed parse built, so that a refused statement holds nothing until the next one.
void release_failed_parse() {
    if (ParseActions* actions = parser_actions())
        actions->ReleaseFailed();
    scan_release();
}

// One run of the parser over the rest of the token list. A failure that set no status is a
// syntax error, reported under the tag of the step that ran it.
int run_parser(const char* tag, int line) {
    int rc = yyparse();
    if (rc != 0 && q_status == 0) {
        gdebug_printf('Y', 2, "yyparse(): rc = %d, q_status = %d", rc, q_status);
        qfail(Q_INVSTMT, "Q_INVSTMT", tag, line);
    }
    return rc;
}

} // namespace

int qparse(const char* text) {
    q_status = 0;
    q_info[0] = '\0';
    if (parser_actions() == nullptr) {
        std::snprintf(q_info, Q_INFO_SIZE, "SQL parser not installed");
        QFAIL(Q_FAILED, "scanner");
        return q_status;
    }
    if (int rc = scan_tokens(text); rc != 0) {
        q_status = rc;
        return q_status;
    }
    run_parser("scanner", __LINE__);
    return q_status;
}

std::unique_ptr<SQLStmt> parse_statement(const char* text) {
    // The statement built keeps copies of what it uses of the tokens.
    struct ReleaseScan {
        ~ReleaseScan() { scan_release(); }
    } release_scan;
    q_status = 0;
    if (text != nullptr && gdebug_enabled('Y', 2))
        debug_hexdump("Parsing SQL statement", text, static_cast<unsigned>(std::strlen(text)));
    if (int rc = qparse(text); rc != 0) {
        if (q_status == 0) {
            gdebug_printf('Y', 2, "qparse(): rc = %d, q_status = %d", rc, q_status);
            QFAIL(Q_INVSTMT, "act");
        }
        release_failed_parse();
        return nullptr;
    }
    ParseActions& actions = *parser_actions();
    // What follows the statement: the end, one ';' (the rest ignored), or one more complete
    // statement, whose reset deletes the first.
    if (run_parser("act", __LINE__) != 0) {
        actions.TakeStatement(); // deleted here
        release_failed_parse();
        return nullptr;
    }
    std::unique_ptr<SQLStmt> stmt = actions.TakeStatement();
    if (stmt == nullptr) {
        // Semicolons alone fail like an empty text.
        gdebug_printf('Y', 2, "yyparse(): rc = %d, q_status = %d", 0, q_status);
        std::snprintf(q_info, Q_INFO_SIZE, "empty statement");
        QFAIL(Q_INVSTMT, "act");
    }
    return stmt;
}
int prepare_statement(const char* text, int* num_params) {
    std::unique_ptr<SQLStmt> stmt = parse_statement(text);
    if (stmt == nullptr)
        return -1;
    *num_params = stmt->num_params();
    q_status = stmt->kind();
    // The statement map keeps the statement from here on.
    return stmt.release()->handle;
}

int exec_direct_statement(const char* text, ParamList* params) {
    std::unique_ptr<SQLStmt> stmt = parse_statement(text);
    if (stmt == nullptr)
        return -1;
    ParamList none;
    int rc = stmt->execute(params != nullptr ? params : &none);
    if (rc != 0) {
        // A failed statement never gets a handle; its status stays as the execution left it.
        if (rc > 0 && q_status == 0)
            q_status = rc;
        stmt->close();
        return -1;
    }
    q_status = stmt->kind();
    return stmt.release()->handle;
}
