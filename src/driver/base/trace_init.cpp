// Trace start-up: the environment first, then the settings file; the TCP layer's lines go to the
// driver's trace under letter N. A trace file made here is readable by its owner only.
#include <cstdlib>

#include "common/log_file.h"
#include "common/tcputil.h"
#include "driver/base/settings_file.h"
#include "driver/base/trace.h"

namespace vrexdrv {

namespace {

int net_enabled(int letter, int level) {
    return dbg_enabled(letter, level) ? 1 : 0;
}

void net_emit(int letter, int level, const char* text) {
    dbg_printf(letter, level, "%s", text);
}

constexpr NetTraceSink kNetSink = {'N', net_enabled, net_emit, dbg_dump};

} // namespace

void dbg_init() {
    net_set_trace_sink(&kNetSink);
    const char* file = std::getenv("VREX_LOG_FILE");
    const char* flags = std::getenv("VREX_LOG_FLAGS");
    if (flags) {
        std::FILE* f = file ? open_log_file(file) : nullptr;
        dbg_open(flags, f ? f : stderr);
        return;
    }
    char mode[64];
    if (SettingString("Debug", "LogMode", "", mode, sizeof mode) == 0)
        return;
    char path[1024];
    std::FILE* f = nullptr;
    if (SettingString("Debug", "LogFile", "", path, sizeof path) > 0)
        f = open_log_file(path);
    dbg_open(mode, f);
}

} // namespace vrexdrv
