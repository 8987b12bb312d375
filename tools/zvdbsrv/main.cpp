// zvdbsrv: the stand-in database server for tests and the demo. Parses its settings, sets up its
// trace output, loads the databases under --root, listens, writes --port-file, and serves until
// SIGTERM or SIGINT, then stops cleanly (exit code 0; 1 when it cannot start).
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>

#include "common/gdebug.h"
#include "zvdbsrv/letters.h"
#include "zvdbsrv/records.h"
#include "zvdbsrv/server.h"

namespace {

int g_stop_pipe[2] = {-1, -1};

extern "C" void on_stop_signal(int) {
    int saved = errno;
    char c = 's';
    (void)!write(g_stop_pipe[1], &c, 1);
    errno = saved;
}

bool setup_signals() {
    if (pipe2(g_stop_pipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return false;
    struct sigaction sa = {};
    sa.sa_handler = on_stop_signal;
    sigemptyset(&sa.sa_mask);
    if (sigaction(SIGTERM, &sa, nullptr) != 0 || sigaction(SIGINT, &sa, nullptr) != 0)
        return false;
    signal(SIGPIPE, SIG_IGN);
    return true;
}

// Written under a temporary name and renamed, so a reader never sees a partial file.
bool write_port_file(const std::string& path, int port) {
    std::string tmp = path + ".tmp";
    FILE* f = std::fopen(tmp.c_str(), "w");
    if (f == nullptr)
        return false;
    bool ok = std::fprintf(f, "%d\n", port) > 0;
    ok = std::fclose(f) == 0 && ok;
    return ok && std::rename(tmp.c_str(), path.c_str()) == 0;
}

int fail(const std::string& text) {
    std::fprintf(stderr, "zvdbsrv: %s\n", text.c_str());
    return 1;
}

} // namespace

int main(int argc, char** argv) {
    ZvShared shared;
    std::string err;
    if (!zv_parse_options(argc, argv, shared.options, err)) {
        if (err.empty()) {
            std::fputs(zv_usage().c_str(), stdout);
            return 0;
        }
        std::fputs(zv_usage().c_str(), stderr);
        return fail(err);
    }
    const ZvOptions& o = shared.options;
    FILE* log = stderr;
    if (!o.log_file.empty() && (log = std::fopen(o.log_file.c_str(), "a")) == nullptr)
        return fail("cannot open log file " + o.log_file);
    gdebug_set_output(log);
    gdebug_set_flags(o.trace_flags.c_str());
    zv_letters_set(o.charset); // before the data files build their full-text words

    if (!o.root.empty() && !zvdb_load_catalog(o.root, shared.catalog, err))
        return fail(err);
    if (!zv_records_load(shared, err))
        return fail(err);
    if (!o.users_file.empty() && !zv_load_users(o.users_file, shared.users, err))
        return fail(err);
    if (!o.capture_file.empty() && (shared.capture = std::fopen(o.capture_file.c_str(), "a")) == nullptr)
        return fail("cannot open capture file " + o.capture_file);
    shared.codec.reset(Buffer_New());
    if (!shared.codec)
        return fail("out of memory");
    if (!setup_signals())
        return fail("cannot set up signal handling");

    int rc = 0;
    {
        ZvServer server(shared);
        if (!server.listen(err))
            return fail(err);
        if (!o.port_file.empty() && !write_port_file(o.port_file, server.port()))
            return fail("cannot write port file " + o.port_file);
        gdebug_printf('D', 1, "zvdbsrv: listening on port %d, %zu database(s)", server.port(),
                      shared.catalog.databases.size());
        rc = server.run(g_stop_pipe[0]) == 0 ? 0 : 1;
        gdebug_printf('D', 1, "zvdbsrv: stopped");
    }
    if (shared.capture)
        std::fclose(shared.capture);
    if (!o.port_file.empty())
        std::remove(o.port_file.c_str());
    return rc;
}
