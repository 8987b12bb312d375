// vrexexec's texts on standard error (see failure.h).
#include "vrexexec/failure.h"

#include <cstdio>
#include <cstdlib>

#include "platform/build_platform.h"
#include "report/mgmt/engine_state.h"
#include "report/odbc/errmgr.h"
#include "report/odbc/session.h"

namespace vrexexec {
namespace {

// Joined by the preprocessor's literal concatenation, so PLATFORM_BUILT_FOR must expand to a
// string literal.
constexpr const char* kIdent = "vrexexec A.04.20 " PLATFORM_BUILT_FOR;

// The option -y is accepted but not listed.
constexpr const char* kUsage[] = {
    "Usage: vrexexec [options] [file]",  "options:",
    " -help     Show usage (this list)", " -v        Verbose (echo script)",
    " -u user   Specifiy user",          " -p pswd   Specifiy password",
    " -d flags  Output debug",           " -n        Suppress program banner",
    " -t        Force tty output",       " -z cset   character set (HPROMAN8|ISO88591)",
};

constexpr const char* kRule = "-----------------------";

// Failure messages are shown line by line, each cut to what this buffer holds.
constexpr int kLineBuf = 256;

} // namespace

void print_usage(std::FILE* out) {
    for (const char* line : kUsage)
        std::fprintf(out, "%s\n", line);
    std::fputc('\n', out);
}

void usage() {
    print_usage(stderr);
    std::exit(2);
}

void print_version() {
    // __DATE__ is the day this source file was compiled, so relinking alone does not change it.
    std::fprintf(stderr, "%s (%s)\n", kIdent, __DATE__);
}

void print_banner() {
    std::fprintf(stderr, "\nvrexexec A.04.20  Report scripts over VREX ODBC\n\n");
}

void print_failure() {
    // Report output still buffered for standard output is written first, so it appears ahead of
    // the failure it led to.
    std::fflush(nullptr);
    std::fprintf(stderr, "%s\n", kRule);
    // Without a session, as when the engine fails before creating one, there are no items to list:
    // only the engine's status is printed between the rules.
    const rpt::DbErrMgr* err = rpt::qsession != nullptr ? &rpt::qsession->Err() : nullptr;
    std::fprintf(stderr, "Failure                : %d\n", err != nullptr ? err->ErrCode() : rpt::q_status);
    for (int i = 0; err != nullptr && i < err->ItemCount(); ++i) {
        // An item without an SQL state skips this block and shows just its message lines.
        if (err->HasSqlState(i)) {
            std::fprintf(stderr, "SQL state              : %s\n", err->SqlState(i));
            // The line is left open here because the return code's name, if it has one, follows in
            // parentheses; the newline comes after that.
            std::fprintf(stderr, "native error code      : %d", err->SqlCode(i));
            if (const char* name = rpt::odbc_return_name(err->SqlCode(i)))
                std::fprintf(stderr, " (%s)", name);
            std::fputc('\n', stderr);
        }
        char buf[kLineBuf];
        for (int line = 0; line < err->LineCount(i); ++line) {
            // A line that cannot be fetched is skipped, and the remaining lines are still printed.
            if (err->GetLine(buf, sizeof buf, i, line) != nullptr)
                std::fprintf(stderr, "%s\n", buf);
        }
    }
    std::fprintf(stderr, "%s\n", kRule);
}

} // namespace vrexexec
