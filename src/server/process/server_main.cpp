// The listener role's main (see server_main.h).
#include "server/process/server_main.h"

#include <fcntl.h>
#include <strings.h>
#include <unistd.h>

#include <cerrno>
#include <clocale>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <vector>

#include "common/gdebug.h"
#include "common/log_file.h"
#include "common/tcputil.h"
#include "platform/eventlog.h"
#include "platform/getopt.h"
#include "server/config/config.h"
#include "server/config/config_warnings.h"
#include "server/config/product_dirs.h"
#include "server/crypto/vrex_enc.h"
#include "server/http/http.h"
#include "server/process/listener.h"
#include "server/process/listener_config.h"
#include "server/process/panic.h"
#include "server/process/start_report.h"
#include "server/session/vrex_binding.h"

namespace {

ServerOptions g_server;

// The short usage: what each option is on Linux, in the words of the README ("--help" says more).
const char* const kUsage[] = {
    "usage: vrexodbcd [options]",
    "options:",
    " -help           = show usage (this list); --help says more",
    " -version        = the version",
    " -install[:name] = install the systemd service, default name: VREXODBC",
    " -remove[:name]  = remove the systemd service, default name: VREXODBC",
    " -c name         = configuration file",
    " -d flags        = trace flags (LogFlags), e.g. D1 or *1",
    " -l name         = log (LogFile): a file, console or syslog",
    " -f              = debugging aid: connections served inside the listener, one at a time",
    " -s name         = ODBC service (Service)",
    " -h name         = http status page service (HttpService)",
    " -H name         = https status page service (HttpsService)",
};

// "--help": what each option does on Linux, and what -f is for, which "run in foreground" does not
// say: a plain console run stays in the foreground already and serves clients at once.
const char* const kHelp[] = {
    "usage: vrexodbcd [options]",
    "Without options the server runs in the foreground of the console it was started from, logs to",
    "standard error and serves each client in a process of its own, many at once, until SIGTERM or",
    "SIGINT (Ctrl-C). The database key file of the PassKey passwords is the one ZV_DBKEYFILE names.",
    "options:",
    " -help           = the short usage (on standard error, exit code 2); --help this text",
    " -version        = the version",
    " -install[:name] = install the systemd service (/etc/systemd/system), default name: VREXODBC",
    " -remove[:name]  = remove the systemd service, default name: VREXODBC",
    " -c name         = configuration file, in place of odbc.cfg of the settings store's etc folder",
    " -d flags        = trace flags in place of LogFlags: letters with levels, e.g. D1 or *1",
    " -l name         = log in place of LogFile: a file, console (standard error) or syslog",
    " -f              = a debugging aid: each connection is served inside the listener itself, one",
    "                   at a time (a second client waits until the first has ended)",
    " -s name         = ODBC service (port or name) in place of Service, default vrexodbc (8471)",
    " -h name         = status page over HTTP (port or name) in place of HttpService; \"\" none",
    " -H name         = status page over HTTPS (port or name) in place of HttpsService; \"\" none",
};

const char* const kNotice = "(c) Brannholt. All rights reserved.";

// "default" and "syslog" name the event log, "console" standard error; anything else is a file.
bool names_event_log(const char* name) {
    return strcasecmp(name, "default") == 0 || strcasecmp(name, "syslog") == 0;
}

// The log a SIGHUP points at its file afresh: set once the start has opened it and made it the
// trace's output, under the lock a reopen takes, so that the signal thread never reads the stream
// or its name half-set, nor reopens a stream the start is switching away from.
struct ReopenedLog {
    std::mutex lock;
    FILE* stream = nullptr;
    std::string path;
};
ReopenedLog& reopened_log() {
    static ReopenedLog log;
    return log;
}

// Whether the log's name came from -l (else from LogFile).
bool g_log_from_option = false;

// The socket found missing when the event log was chosen but the system has none, else null.
const char* g_no_event_log = nullptr;

// The event log when the system has one; without one, where every line would be lost, standard
// error (which a service manager keeps in its journal).
FILE* event_log_or_stderr() {
    g_no_event_log = platform_eventlog_missing_socket();
    return g_no_event_log != nullptr ? stderr : nullptr;
}

constexpr const char* kNoEventLog =
    "No system log (%s is missing): logging to standard error; LogFile or -l names a file instead";

// The configuration file -c names (the last one), or null; quiet about other options.
const char* config_option(int argc, char** argv) {
    const char* config = nullptr;
    OptionScanner opts;
    opts.messages = false;
    for (int c; (c = opts.Next(argc, argv, "c:d:l:s:h:H:f")) != -1;)
        if (c == 'c')
            config = opts.value;
    return config;
}

// Whether a log of -l would write into the database key file, the configuration file or a file of
// the default names beside it (odbc.dsn, odbc.user, odbc.pswd), as far as that is known before the
// configuration is read; the configuration's own names are checked once it is (check_log_file).
bool early_own_file(int argc, char** argv, const char* log) {
    std::vector<std::string> own;
    if (std::string key_file = cfg_key_file(); !key_file.empty())
        own.push_back(key_file);
    const char* config = config_option(argc, argv);
    std::string dir;
    bool known = true;
    if (config != nullptr) {
        const char* slash = std::strrchr(config, '/');
        dir = slash == nullptr ? "." : std::string(config, static_cast<size_t>(slash - config));
    } else if (const char* etc = product_dir_lookup("etc")) {
        dir = etc;
    } else {
        known = false;
    }
    if (known)
        for (const char* name : {"/odbc.cfg", "/odbc.dsn", "/odbc.user", "/odbc.pswd"})
            own.push_back(dir + name);
    if (config != nullptr)
        own.push_back(config);
    for (const std::string& file : own)
        if (cfg_same_file(log, file))
            return true;
    return false;
}

// The log -l names, held in memory from the early scan until the configuration is read: only then
// is it known whether the file is one the configuration names (a user file of any name, say),
// into which no line may go. Its text then goes to the file, or to standard error when the file
// is refused or cannot be opened.
struct HeldLog {
    std::string path;
    FILE* stream = nullptr;
    char* text = nullptr;
    size_t size = 0;
};
HeldLog g_held_log;

// The options' values before the configuration is read, so its errors reach the chosen log.
void early_scan(int argc, char** argv, int console) {
    const char* flags = nullptr;
    const char* log = nullptr;
    for (int i = 1; i < argc; ++i) {
        const char* a = argv[i];
        if (std::strcmp(a, "--") == 0)
            break;
        if (a[0] != '-' || a[1] == '\0' || a[1] == 'f')
            continue;
        const char* value = a[2] != '\0' ? a + 2 : (i + 1 < argc ? argv[++i] : nullptr);
        if (a[1] == 'd')
            flags = value;
        else if (a[1] == 'l')
            log = value;
    }
    FILE* out = console ? stderr : event_log_or_stderr();
    if (log != nullptr && strcasecmp(log, "console") != 0 && !names_event_log(log)) {
        g_held_log.path = log;
        g_held_log.stream = open_memstream(&g_held_log.text, &g_held_log.size);
        if (g_held_log.stream != nullptr)
            out = g_held_log.stream;
    }
    gdebug_set_output_flags(flags != nullptr ? flags : "*0", out);
}

// The configuration read (config: null when none could be), the log -l names gets what was held for
// it, unless it is one of the files the configuration names (check_log_file then says so) or cannot
// be opened: then standard error gets it, with the reason.
void release_held_log(const Config* config, int argc, char** argv, int console) {
    if (g_held_log.path.empty())
        return;
    const char* log = g_held_log.path.c_str();
    const bool own =
        early_own_file(argc, argv, log) || (config != nullptr && !config->OwnFileNamed(log).empty());
    FILE* file = own ? nullptr : open_log_file(log);
    const int err = errno;
    if (g_held_log.stream != nullptr && std::fflush(g_held_log.stream) == 0 && g_held_log.size > 0) {
        FILE* to = file != nullptr ? file : stderr;
        std::fwrite(g_held_log.text, 1, g_held_log.size, to);
        std::fflush(to);
    }
    if (!own && file == nullptr)
        std::fprintf(stderr, "%s: Unable to open log file %s\n errno %d: %s\n", argv[0], log, err,
                     gdebug_syserr_text(static_cast<unsigned>(err)));
    // Closes the memory stream while it is the output.
    const FILE* before = gdebug_get_output();
    gdebug_set_output(file != nullptr ? file : console ? stderr : event_log_or_stderr());
    if (g_held_log.stream != nullptr && before != g_held_log.stream)
        std::fclose(g_held_log.stream);
    std::free(g_held_log.text);
    g_held_log = HeldLog();
}

// An option error: the usage in a console run (which ends the thread), else exit code 2.
int usage_error(int console) {
    if (console)
        srv_usage();
    return 2;
}

// A service of -s, -h or -H, read as the configuration's services are: a port written as a number
// must be one a socket can have, and a suffix chooses the address families.
bool service_option_valid(int option, const char* value) {
    std::string name;
    int family = CFG_FAMILY_ANY;
    if (!cfg_service_family(value, &name, &family)) {
        gdebug_printf(GDEBUG_PROCESS, 0,
                      "Bad service for -%c: '%s' (the suffix that chooses the address families is /4, /6 or "
                      "/46)",
                      option, value);
        return false;
    }
    if (!cfg_port_in_range(name)) {
        gdebug_printf(GDEBUG_PROCESS, 0,
                      "Bad service for -%c: '%s' (a port is 1 to 65535, or 0 for one the system chooses)",
                      option, value);
        return false;
    }
    if (cfg_service_known(name))
        return true;
    gdebug_printf(GDEBUG_PROCESS, 0,
                  "Bad service for -%c: '%s' (neither a port number nor a service name the system knows)",
                  option, value);
    return false;
}

// The command-line options over the configuration's values; 0, or the exit code of an option
// error.
int apply_options(int argc, char** argv, int console) {
    OptionScanner opts;
    for (int c; (c = opts.Next(argc, argv, "c:d:l:s:h:H:f")) != -1;) {
        switch (c) {
        case 'c':
            break;
        case 'd':
            if (!gdebug_flags_valid(opts.value)) {
                gdebug_printf(
                    GDEBUG_PROCESS, 0,
                    "Bad trace flags for -d: '%s' (flags are '*' or the letters A-Z, each once with an "
                    "optional level, e.g. D1 or *1)",
                    opts.value);
                return 1;
            }
            g_server.trace_flags = opts.value;
            break;
        case 'l':
            g_server.log_file = opts.value;
            g_log_from_option = true;
            break;
        case 's':
        case 'h':
        case 'H':
            if (!service_option_valid(c, opts.value))
                return 1;
            (c == 's'   ? g_server.service
             : c == 'h' ? g_server.http_service
                        : g_server.https_service) = opts.value;
            break;
        case 'f':
            ++g_server.foreground;
            break;
        default:
            return usage_error(console);
        }
    }
    if (opts.index < argc) {
        gdebug_printf(GDEBUG_PROCESS, 0, "Unexpected command-line arguments.");
        return usage_error(console);
    }
    return 0;
}

// The log named by -l or the configuration: "console" is standard error, the event log names
// none, anything else a file (standard error in a console run if it cannot be opened).
void open_chosen_log(int console) {
    g_no_event_log = nullptr;
    g_server.log = console ? stderr : event_log_or_stderr();
    const char* log = g_server.log_file.c_str();
    if (*log != '\0') {
        if (strcasecmp(log, "console") == 0) {
            g_server.log = stderr;
        } else if (names_event_log(log)) {
            g_server.log = event_log_or_stderr();
        } else if (FILE* f = open_log_file(log)) {
            g_server.log = f;
        } else {
            int err = errno;
            gdebug_printf(GDEBUG_PROCESS, 0, "Unable to open log file %s, errno %d: %s", log, err,
                          gdebug_syserr_text(static_cast<unsigned>(err)));
        }
    }
}

// open_chosen_log, the trace's output switched to it, and the log a SIGHUP reopens set: one step
// under the reopen's lock.
void take_chosen_log(int console) {
    ReopenedLog& reopened = reopened_log();
    std::lock_guard<std::mutex> hold(reopened.lock);
    open_chosen_log(console);
    gdebug_set_output(g_server.log);
    reopened.stream = g_server.log;
    reopened.path = g_server.log_file;
}

// A log that LogFile or -l names and that is one of the server's own files would be appended to
// it, and its lines read back as entries: refused before it is opened. 0, or 1 (said why).
int check_log_file(const Config& config) {
    const char* log = g_server.log_file.c_str();
    if (*log == '\0' || strcasecmp(log, "console") == 0 || names_event_log(log))
        return 0;
    std::string own = config.OwnFileNamed(log);
    if (own.empty())
        return 0;
    // Nothing was written to it: the early log was held until the configuration was read.
    if (g_log_from_option)
        gdebug_printf(GDEBUG_PROCESS, 0, "Bad log file for -l: '%s' is %s", log, own.c_str());
    else
        config.ReportOwnLogFile("config", log, config.log_file_place());
    return 1;
}

} // namespace

const ServerOptions& server_options() {
    return g_server;
}

int srv_reopen_log() {
    ReopenedLog& reopened = reopened_log();
    std::lock_guard<std::mutex> hold(reopened.lock);
    FILE* log = reopened.stream;
    if (log == nullptr || log == stderr || log == stdout || reopened.path.empty())
        return 0;
    if (reopen_log_file(log, reopened.path.c_str()) == 0)
        return 1;
    int err = errno;
    gdebug_printf(GDEBUG_PROCESS, 0, "Unable to reopen log file %s, errno %d: %s (the old file is kept)",
                  reopened.path.c_str(), err, gdebug_syserr_text(static_cast<unsigned>(err)));
    return -1;
}

bool ParseHex(const char* text, unsigned long long* value) {
    if (text == nullptr || *text == '\0')
        return false;
    unsigned long long v = 0;
    for (const char* p = text; *p != '\0'; ++p) {
        int d;
        if (*p >= '0' && *p <= '9')
            d = *p - '0';
        else if (*p >= 'a' && *p <= 'f')
            d = *p - 'a' + 10;
        else if (*p >= 'A' && *p <= 'F')
            d = *p - 'A' + 10;
        else
            return false;
        if (v > (~0ULL >> 4))
            return false;
        v = v << 4 | static_cast<unsigned>(d);
    }
    *value = v;
    return true;
}

void srv_print_usage(FILE* out) {
    for (const char* line : kUsage)
        std::fprintf(out, "%s\n", line);
    std::fprintf(out, "\n");
}

void srv_print_help(FILE* out) {
    for (const char* line : kHelp)
        std::fprintf(out, "%s\n", line);
    std::fprintf(out, "\n");
}

void srv_usage() {
    srv_print_usage(stderr);
    ExitServerThread(2);
}

int server_main(int argc, char** argv, int console) {
    g_server.console = console;
    g_server.platform_nt5 = 1;
    std::setlocale(LC_ALL, "C");
    if (argc > 1 && std::strcmp(argv[1], "-version") == 0) {
        std::fprintf(stderr, "%s (%s)\n", SRV_VERSION_TEXT, __DATE__);
        return 0;
    }
    // "--help" asks for the help, not an option error: it needs neither banner nor settings.
    if (argc > 1 && std::strcmp(argv[1], "--help") == 0) {
        srv_print_help(stdout);
        return 0;
    }
    if (console)
        std::fprintf(stderr, "\nVrex ODBCD %s   %s\n\n", SRV_VERSION, kNotice);
    if (argc > 1 && std::strcmp(argv[1], "-help") == 0)
        return usage_error(console);
    if (net_startup() != 0) {
        gdebug_printf(GDEBUG_PROCESS, 0, "Unable to setup socket subsystem - terminating");
        return 1;
    }
    std::set_new_handler(srv_new_handler);
    start_report_begin();
    // Every run, with or without options, so that what stops the start reaches a log.
    early_scan(argc, argv, console);

    // The configuration file comes from -c, read before the other options are looked at.
    const char* config_file = config_option(argc, argv);
    static std::unique_ptr<Config> config;
    const int config_rc = listener_config_start(config_file, &config);
    release_held_log(config.get(), argc, argv, console);
    if (config_rc != 0) {
        // A stop during the wait for a file's writer is no fault of the files.
        if (config_rc != LISTENER_CONFIG_STOPPED)
            gdebug_printf(GDEBUG_CONFIG, 0, "Invalid configuration - terminating");
        return config_rc == LISTENER_CONFIG_STOPPED ? 0 : 1;
    }
    Vrex::SetConfig(config.get());

    g_server.log_file = config->log_file();
    g_server.trace_flags = config->log_flags();
    g_server.service = config->service().name();
    g_server.http_service = config->http_service().name();
    g_server.https_service = config->https_service().name();
    g_server.foreground = console;
    if (int rc = apply_options(argc, argv, console))
        return rc;
    if (check_log_file(*config) != 0) {
        if (!g_log_from_option)
            gdebug_printf(GDEBUG_CONFIG, 0, "Invalid configuration - terminating");
        return 1;
    }
    take_chosen_log(console);
    gdebug_set_flags(g_server.trace_flags.c_str());
    if (!config->log_time_fmt().empty())
        gdebug_set_timefmt(config->log_time_fmt().c_str());
    if (g_no_event_log != nullptr)
        gdebug_printf(GDEBUG_PROCESS, 9, kNoEventLog, g_no_event_log);

    if (vrex_enc__init(nullptr) == 0 && gdebug_enabled(GDEBUG_PROCESS, 1) &&
        !gdebug_enabled(GDEBUG_DBCALL, 2)) {
        const char* version = vrex_enc__version();
        gdebug_printf(GDEBUG_PROCESS, 1, "Crypto library loaded: %s", version != nullptr ? version : "");
    }
    // The status pages read the configuration and serve files from the library folder.
    http_set_server(config.get(), product_dir_lookup("lib"));
    if (!g_server.https_service.empty())
        http_tls_setup();
    // The start stands in every log but the console's own, which has the banner: a file, or the
    // event log of a service run without one.
    if (g_server.log != stderr)
        gdebug_printf(GDEBUG_PROCESS, 0, "Vrex ODBCD %s started", SRV_VERSION);
    // What was reported so far did not stop the start.
    start_report_clear();
    if (cfg_check_start(*config) != 0) {
        gdebug_printf(GDEBUG_CONFIG, 0, "Invalid configuration - terminating");
        return 1;
    }
    return run_listener(g_server.service.c_str(), g_server.http_service.c_str(),
                        g_server.https_service.c_str(), g_server.foreground);
}
