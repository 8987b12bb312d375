// vrexexec: runs report scripts from the command line. Options, the engine's start, then a script
// file with its arguments or the statements of standard input line by line; each failed step's
// failure record goes to standard error. Exit codes: 0 ran (standard-input mode always, and
// -version and --help), 1 the engine could not start or the character set is unknown, 2 -help or bad options,
// 3 the script file could not be run.
//
// Threads: one.
#include <algorithm>
#include <climits>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "platform/getopt.h"
#include "report/mgmt/act_engine.h"
#include "report/mgmt/engine.h"
#include "report/mgmt/engine_state.h"
#include "report/odbc/session.h"
#include "report/parser/grammar_trace.h"
#include "report/util/debug.h"
#include "report/util/panic.h"
#include "vrexexec/failure.h"

namespace {

struct Options {
    int echo = 0;
    std::string user;
    std::string password;
    bool password_given = false;
    const char* charset = nullptr;
    bool banner = true;
    int bad = 0;
};

// The line buffer of standard output under -t (it must outlive every write).
char g_tty_buffer[512];

void new_handler() {
    std::set_new_handler(nullptr);
    rpt::panic("memory allocation failed", __FILE__, __LINE__);
}

// The program's one call of the option scanner (vrexodbcd scans with the same one).
int getopt_call(OptionScanner& scan, int argc, char** argv, const char* letters) {
    return scan.Next(argc, argv, letters);
}

// The password's text is copied, then wiped from the argument list so that it does not show in
// the process list.
void take_password(Options& opts, char* value) {
    opts.password = value;
    opts.password_given = true;
    std::memset(value, 0, std::strlen(value));
}

// Reads the options; returns the index of the first argument after them.
int read_options(Options& opts, int argc, char** argv) {
    OptionScanner scan;
    for (int c; (c = getopt_call(scan, argc, argv, "vu:p:d:yntz:")) != -1;) {
        switch (c) {
        case 'v':
            ++opts.echo;
            break;
        case 'u':
            opts.user = scan.value;
            break;
        case 'p':
            take_password(opts, scan.value);
            break;
        case 'd':
            rpt::debug_set_flags(scan.value);
            break;
        case 'y':
            rpt::grammar_trace_set_level(1);
            break;
        case 'n':
            opts.banner = false;
            break;
        case 't':
            std::setvbuf(stdout, g_tty_buffer, _IOLBF, sizeof g_tty_buffer);
            rpt::force_tty = true;
            break;
        case 'z':
            opts.charset = scan.value;
            break;
        default:
            ++opts.bad;
            break;
        }
    }
    return scan.index;
}

// A page size from the environment: a non-zero number replaces the default.
void page_size_from_env(const char* name, int& setting) {
    const char* text = std::getenv(name);
    if (text == nullptr)
        return;
    int value = std::atoi(text);
    if (value != 0)
        setting = value;
}

// The page width from VREX_COLUMNS: a non-zero number is set as SET WIDTH sets it, so a width the
// engine cannot lay out (or a negative one) is refused with its failure record and the default
// stays, and the script still runs.
void page_width_from_env() {
    const char* text = std::getenv("VREX_COLUMNS");
    if (text == nullptr)
        return;
    long value = std::strtol(text, nullptr, 10);
    if (value == 0)
        return;
    int width = value > INT_MAX ? INT_MAX : value < INT_MIN ? INT_MIN : static_cast<int>(value);
    if (rpt::engine_actions().set_width(width) != 0)
        vrexexec::print_failure();
}

// Standard input line by line, whole lines at any length, each run on its own; EXIT stops.
void run_standard_input() {
    char* line = nullptr;
    std::size_t cap = 0;
    for (ssize_t len; (len = getline(&line, &cap, stdin)) > 0;) {
        rpt::exec_string(line, static_cast<int>(len));
        if (rpt::exec_run() != 0)
            vrexexec::print_failure();
        if (rpt::stmt_kind == rpt::STMT_EXIT)
            break;
    }
    std::free(line);
}

} // namespace

int main(int argc, char** argv) {
    if (argc > 1) {
        if (std::strcmp(argv[1], "-help") == 0)
            vrexexec::usage();
        // "--help" is a request, not a mistake: the usage on standard output and success.
        if (std::strcmp(argv[1], "--help") == 0) {
            vrexexec::print_usage(stdout);
            return 0;
        }
        if (std::strcmp(argv[1], "-version") == 0) {
            vrexexec::print_version();
            return 0;
        }
    }
    std::setlocale(LC_ALL, "");
    rpt::debug_init("*0", stderr);

    Options opts;
    int first_arg = read_options(opts, argc, argv);
    if (opts.bad > 0) {
        std::fprintf(stderr, "%s: %s\n", "vrexexec", "Bad arguments");
        return 2;
    }
    if (opts.banner)
        vrexexec::print_banner();
    std::set_new_handler(new_handler);

    if (!opts.password_given) {
        if (const char* env = std::getenv("VREX_PASSWORD"))
            opts.password = env;
    }
    const char* user = opts.user.empty() ? nullptr : opts.user.c_str();
    const char* password = opts.password.empty() ? nullptr : opts.password.c_str();
    if (rpt::engine_init(user, password) != 0) {
        vrexexec::print_failure();
        std::fprintf(stderr, "Unable to initialize Vrex\n");
        rpt::engine_exit();
        return 1;
    }
    // The password's copy is no longer needed once the session holds it.
    std::fill(opts.password.begin(), opts.password.end(), '\0');
    if (opts.charset != nullptr && rpt::set_charset(opts.charset) != 0) {
        std::fprintf(stderr, "%s: Bad charset specified\n", opts.charset);
        rpt::engine_exit();
        return 1;
    }
    rpt::echo_level = opts.echo;
    page_width_from_env();
    page_size_from_env("VREX_LINES", rpt::qsession->length);

    int code = 0;
    if (first_arg < argc) {
        int status = rpt::exec_file(argv[first_arg], argc - first_arg - 1, argv + first_arg + 1);
        if (status == 0)
            status = rpt::exec_run();
        if (status != 0) {
            vrexexec::print_failure();
            code = 3;
        }
    } else {
        run_standard_input();
    }
    rpt::engine_exit();
    return code;
}
