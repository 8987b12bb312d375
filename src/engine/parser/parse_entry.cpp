#include "engine/parser/parse_entry.h"

#include <cstdio>

#include "common/gdebug.h"
#include "engine/parser/parse_actions.h"
#include "engine/parser/scanner.h"
#include "engine/util/qstatus.h"

int yyparse();

namespace {

// Failures are reported under the tag of the step that found them: "scanner" while scanning and
// in the first run, "act" for the statement as a whole.
int fail_as(const char* tag, int line) {
    return qerr(Q_INVSTMT, "Q_INVSTMT", tag, line);
}

// One run of the parser over the rest of the token list; a failure without a status of its own
// is a syntax error.
int run_parser(const char* tag, int line) {
    int rc = yyparse();
    if (rc != 0 && q_status == 0) {
        gdebug_printf('Y', 2, "yyparse(): rc = %d, q_status = %d", rc, q_status);
        q_status = fail_as(tag, line);
    }
    return rc;
}

} // namespace

int qparse(const char* text) {
    q_status = 0;
    q_info[0] = '\0';
    if (parser_actions() == nullptr) {
        std::snprintf(q_info, Q_INFO_SIZE, "SQL parser not installed");
        q_status = QERR(Q_FAILED);
        return q_status;
    }
    if (int rc = scan_tokens(text); rc != 0) {
        q_status = rc;
        return q_status;
    }
    run_parser("scanner", __LINE__);
    return q_status;
}
