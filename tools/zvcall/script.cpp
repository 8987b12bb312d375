// The command's script run: statements through Exec, then the result's heading and report lines.
#include "zvcall/script.h"

namespace zvcall {

namespace {

// Engine statuses met here.
constexpr int32_t kEndOfData = -9;
// Nextrow's text under this status is printed just like a line with status 0.
constexpr int32_t kBreakLine = -11;
// Exec's status for a REPORT or SELECT that ran.
constexpr int32_t kResultStatement = 0;
// Exec's statuses of the other statements that ran: no kind (SET ...), OPEN DATABASE or CONNECT TO,
// CLOSE DATABASE, CALL/RUN/RETURN, EXIT. Every other status is a failure.
bool is_statement_kind(int32_t status) {
    return status == kResultStatement || status == -100 || status == -12 || status == -13 || status == -6 ||
           status == -1;
}
// Room for the explanation of a failure.
constexpr uint32_t kExplainCapacity = 8192;

// An unclosed '{' runs to the end of the text and counts as a comment, so such a tail gives true,
// as does empty text.
bool only_blanks_and_comments(std::string_view text) {
    bool in_comment = false;
    for (char c : text) {
        if (in_comment)
            in_comment = c != '}';
        else if (c == '{')
            in_comment = true;
        else if (c != ' ' && c != '\t' && c != '\r' && c != '\n')
            return false;
    }
    return true;
}

int explain(CallBlock& block, Host& host, size_t number, int timeout_ms, const char* what, int32_t code,
            FILE* err) {
    std::fprintf(err, "zvcall: statement %zu: %s %d\n", number, what, code);
    std::string text;
    // This call is built in the same block as the failed one and overwrites it; number and code
    // were passed by value and are already printed. If Explain fails too, that line is the whole
    // report and the return value stays the same.
    CallOutcome o = zv_explain(block, host, kExplainCapacity, &text, timeout_ms);
    if (o.status == ZV_OK && o.result == 0)
        std::fputs(text.c_str(), err);
    return ZV_RUN_STATEMENT_FAILED;
}

// Used when a call brought no usable reply: Explain is not tried, and the run ends with 3 instead
// of 1.
int host_failed(const Host& host, int status, FILE* err) {
    std::fprintf(err, "zvcall: %s: %s\n", zv_status_text(status), host.error().c_str());
    return ZV_RUN_HOST_FAILED;
}

// Heading lines, then report lines, of the statement that just ran.
int print_result(CallBlock& block, Host& host, size_t number, FILE* out, FILE* err, int timeout_ms) {
    std::string text;
    // The number of heading lines is not known beforehand, so line counts up from 1 until the
    // engine status is kEndOfData.
    for (int32_t line = 1;; ++line) {
        CallOutcome o = zv_hdrline(block, host, line, &text, timeout_ms);
        // The library status comes first because a failed host call leaves result and engine at 0,
        // which the later tests would take for a good line.
        if (o.status != ZV_OK)
            return host_failed(host, o.status, err);
        if (o.result != 0)
            return explain(block, host, number, timeout_ms, "Hdrline call result", o.result, err);
        if (o.engine == kEndOfData)
            break;
        if (o.engine != 0)
            return explain(block, host, number, timeout_ms, "Hdrline status", o.engine, err);
        std::fprintf(out, "%s\n", text.c_str());
    }
    for (;;) {
        CallOutcome o = zv_nextrow(block, host, &text, timeout_ms);
        if (o.status != ZV_OK)
            return host_failed(host, o.status, err);
        if (o.result != 0)
            return explain(block, host, number, timeout_ms, "Nextrow call result", o.result, err);
        if (o.engine == kEndOfData)
            return ZV_RUN_OK;
        if (o.engine != 0 && o.engine != kBreakLine)
            return explain(block, host, number, timeout_ms, "Nextrow status", o.engine, err);
        std::fprintf(out, "%s\n", text.c_str());
    }
}

} // namespace

std::vector<std::string> split_statements(std::string_view script) {
    std::vector<std::string> out;
    size_t start = 0;
    bool in_comment = false;
    for (size_t i = 0; i < script.size(); ++i) {
        char c = script[i];
        if (in_comment) {
            // Comments do not nest: the first '}' closes one, however many '{' came before it.
            in_comment = c != '}';
        } else if (c == '{') {
            in_comment = true;
        } else if (c == ';') {
            // The script "SET a; {x;y} SELECT b;" gives "SET a;" and " {x;y} SELECT b;": the ';'
            // inside the braces is passed over, and the blank and the comment stay with the
            // statement they precede.
            out.emplace_back(script.substr(start, i + 1 - start));
            start = i + 1;
        }
    }
    // After a final ';' start equals script.size(), so rest is empty and adds no statement.
    std::string_view rest = script.substr(start);
    if (!only_blanks_and_comments(rest))
        out.emplace_back(rest);
    return out;
}

int run_script(CallBlock& block, Host& host, const std::vector<std::string>& statements, FILE* out, FILE* err,
               int timeout_ms) {
    for (size_t i = 0; i < statements.size(); ++i) {
        CallOutcome o = zv_exec(block, host, statements[i], timeout_ms);
        if (o.status != ZV_OK)
            return host_failed(host, o.status, err);
        if (o.result != 0)
            return explain(block, host, i + 1, timeout_ms, "Exec call result", o.result, err);
        if (!is_statement_kind(o.engine))
            return explain(block, host, i + 1, timeout_ms, "status", o.engine, err);
        // Other accepted statuses have no lines to fetch. Hdrline and Nextrow do not name a
        // statement, so the lines are read before the next Exec.
        if (o.engine == kResultStatement) {
            if (int rc = print_result(block, host, i + 1, out, err, timeout_ms); rc != ZV_RUN_OK)
                return rc;
        }
    }
    std::fflush(out);
    return ZV_RUN_OK;
}

} // namespace zvcall
