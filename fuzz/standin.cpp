// The in-process stand-in database server of the fuzz entries.
#include "fuzz/standin.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <thread>
#include <vector>

#include "zvdbsrv/catalog.h"
#include "zvdbsrv/letters.h"
#include "zvdbsrv/options.h"
#include "zvdbsrv/records.h"
#include "zvdbsrv/server.h"
#include "zvdbsrv/state.h"

namespace {

struct StandIn {
    ZvShared shared;
    std::unique_ptr<ZvServer> server;
    std::string address;
    int stop[2] = {-1, -1};
    std::thread thread;

    explicit StandIn(const std::string& root) {
        const std::vector<std::string> args = {"zvdbsrv", "--root",         root,    "--port",
                                               "0",       "--capabilities", "0x4010"};
        std::vector<const char*> argv;
        for (const std::string& a : args)
            argv.push_back(a.c_str());
        std::string err;
        if (!zv_parse_options(static_cast<int>(argv.size()), argv.data(), shared.options, err))
            return;
        zv_letters_set(shared.options.charset);
        if (!zvdb_load_catalog(shared.options.root, shared.catalog, err) || !zv_records_load(shared, err))
            return;
        shared.codec.reset(Buffer_New());
        if (!shared.codec || pipe2(stop, O_CLOEXEC) != 0)
            return;
        signal(SIGPIPE, SIG_IGN);
        server = std::make_unique<ZvServer>(shared);
        if (!server->listen(err))
            return;
        address = "127.0.0.1:" + std::to_string(server->port());
        thread = std::thread([this] { server->run(stop[0]); });
    }
};

StandIn* g_standin = nullptr;

// Run at exit before the stand-in's own statics go (they were made before this was registered):
// its thread must not serve a closing connection with them.
void stop_standin() {
    if (g_standin == nullptr || !g_standin->thread.joinable())
        return;
    char c = 's';
    (void)!write(g_standin->stop[1], &c, 1);
    g_standin->thread.join();
}

} // namespace

const std::string& fuzz_standin_address(const std::string& root) {
    // Never destroyed: the engine and the sessions may still hold connections to it at exit.
    static StandIn* standin = [&] {
        g_standin = new StandIn(root);
        std::atexit(stop_standin);
        return g_standin;
    }();
    return standin->address;
}
