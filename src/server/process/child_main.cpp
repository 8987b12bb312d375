// The client-handler role's main (see server_main.h).
#include <climits>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

#include "common/gdebug.h"
#include "common/gdebug_hold.h"
#include "common/tcputil.h"
#include "platform/getopt.h"
#include "server/config/config.h"
#include "server/config/config_snapshot.h"
#include "server/process/child_link.h"
#include "server/process/listener.h"
#include "server/process/panic.h"
#include "server/process/server_main.h"
#include "server/session/vrex_binding.h"

namespace {

ChildOptions g_child;

// "<prefix><hex>": the number, or false when the argument has another shape.
bool prefixed_hex(const char* arg, const char* prefix, unsigned long long* value) {
    size_t n = std::strlen(prefix);
    return std::strncmp(arg, prefix, n) == 0 && ParseHex(arg + n, value);
}

int bad_arguments() {
    gdebug_printf(GDEBUG_PROCESS, 0, "Unexpected command line arguments - terminating");
    return 1;
}

} // namespace

const ChildOptions& child_options() {
    return g_child;
}

int child_main(int argc, char** argv) {
    if (net_startup() != 0) {
        gdebug_printf(GDEBUG_PROCESS, 0, "Unable to setup socket subsystem - terminating");
        return 1;
    }
    std::setlocale(LC_ALL, "C");
    std::set_new_handler(srv_new_handler);

    g_child = ChildOptions();
    g_child.trace_flags = "*0";
    bool bad_option = false;
    // The configuration files as the listener read and checked them (its manifest descriptor).
    static std::unique_ptr<CfgSnapshot> files;
    files.reset();
    OptionScanner opts;
    for (int c; (c = opts.Next(argc, argv, "c:d:LlS:")) != -1;) {
        unsigned long long manifest = 0;
        if (c == 'c')
            g_child.config_file = opts.value;
        else if (c == 'S')
            bad_option = bad_option || !ParseHex(opts.value, &manifest) || manifest > INT_MAX ||
                         !(files = CfgSnapshot::FromManifest(static_cast<int>(manifest)));
        else if (c == 'd')
            g_child.trace_flags = opts.value;
        else if (c == 'L')
            g_child.log_mode = CHILD_LOG_TERMINAL;
        else if (c == 'l')
            g_child.log_mode = CHILD_LOG_FILE;
        else
            bad_option = true;
    }
    // Standard error is the listener's console (-L) or a pipe into its log file (-l); without
    // either the trace goes to the event log.
    if (g_child.log_mode == CHILD_LOG_NONE)
        gdebug_set_output(nullptr);
    else
        gdebug_set_output_ex(stderr, g_child.log_mode == CHILD_LOG_TERMINAL ? 1 : 0);
    gdebug_set_flags(g_child.trace_flags.c_str());

    unsigned long long socket_value = 0, shm_value = 0, id = 0;
    if (bad_option || argc - opts.index != 3)
        return bad_arguments();
    char** rest = argv + opts.index;
    bool socket_form = std::strncmp(rest[0], "socket:", 7) == 0;
    bool shm_form = std::strncmp(rest[1], "shm:", 4) == 0;
    if (!socket_form || !shm_form || !prefixed_hex(rest[2], "id:", &id) || id == 0 || id > 0xFFFFFFFEULL)
        return bad_arguments();
    // A number that does not parse, or one that no descriptor can have, is no socket; a bad
    // segment number is none.
    if (!prefixed_hex(rest[0], "socket:", &socket_value) || socket_value == 0 || socket_value > INT_MAX)
        g_child.socket = -1;
    else
        g_child.socket = static_cast<int>(socket_value);
    if (!prefixed_hex(rest[1], "shm:", &shm_value) || shm_value > INT_MAX)
        shm_value = 0;
    g_child.shm = static_cast<int>(shm_value);
    g_child.child_id = static_cast<uint32_t>(id);

    static std::unique_ptr<Config> config;
    config = std::make_unique<Config>();
    // The listener's copies of the files, checked there: read without checking them again. A
    // handler started without them reads and checks the files themselves. The trace lines written
    // while the configuration is read are held until it is known whether they are to be written:
    // a handler that finds the configuration invalid writes them only when the listener says it is
    // the one of its interval (child_config_refused).
    cfg_set_snapshot(files.get());
    TraceHold held;
    if (config->Setup(g_child.config_file.empty() ? nullptr : g_child.config_file.c_str()) != 0) {
        bool tell = child_config_refused(g_child.socket, g_child.shm);
        held.Release(tell);
        if (tell)
            gdebug_printf(GDEBUG_CONFIG, 0, "Invalid configuration - connection refused");
        return 1;
    }
    held.Release(true);
    // A data source broken the same way logs its reasons once per interval too.
    cfg_set_dsn_refusal_gate(dsn_refusal_reasons_wanted);
    Vrex::SetConfig(config.get());
    if (!config->log_time_fmt().empty())
        gdebug_set_timefmt(config->log_time_fmt().c_str());
    return child_connect(g_child.socket, g_child.shm);
}
