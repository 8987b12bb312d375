// Fatal-error handling of the server process (see panic.h).
#include "server/process/panic.h"

#include <pthread.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "common/gdebug.h"
#include "server/config/config.h"
#include "server/session/vrex_binding.h"

namespace {

// Stored by the thread that ends, read by the main thread after its wait.
std::atomic<int> g_exit_code{0};
ServerDoneHook g_done_hook = nullptr;

const char* base_name(const char* path) {
    if (path == nullptr)
        return "";
    const char* slash = std::strrchr(path, '/');
    return slash != nullptr ? slash + 1 : path;
}

} // namespace

void srv_panic(const char* text, const char* source_file, int line) {
    gdebug_printf(GDEBUG_PROCESS, 0, "panic: %s [%s:%d]", text, base_name(source_file), line);
    const Config* cfg = Vrex::GetConfig();
    if (cfg != nullptr && cfg->PanicDump())
        std::abort();
    ExitServerThread(6);
}

void srv_engine_fatal(const char* text, const char* source_file, int line) {
    gdebug_printf(GDEBUG_PROCESS, 0, "panic: %s [%s:%d]", text, source_file, line);
    srv_panic(text, source_file, line);
}

void srv_new_handler() {
    std::set_new_handler(nullptr);
    srv_engine_fatal("memory allocation failed", __FILE__, __LINE__);
}

void EndServerThread(int code) {
    g_exit_code = code;
    if (g_done_hook == nullptr) {
        // The process ends here, in the middle of whatever it was doing: no destructors, no
        // exit handlers, only the buffered output goes out first.
        std::fflush(nullptr);
        _exit(code);
    }
    g_done_hook(code);
}

void ExitServerThread(int code) {
    EndServerThread(code);
    pthread_exit(nullptr);
}

int ServerExitCode() {
    return g_exit_code.load();
}

void SetServerDoneHook(ServerDoneHook hook) {
    g_done_hook = hook;
}
