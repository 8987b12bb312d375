// vrex_hdlr: the engine entry through which the host installs its panic handler.
#include <cinttypes>
#include <cstdint>

#include "common/gdebug.h"
#include "engine/vrex.h"

int vrex_hdlr(PanicHandler handler) {
    // The whole address, at least eight digits: a 64-bit pointer does not fit "%08x".
    gdebug_printf('K', 2, "vrex_hdlr(0x%08" PRIxPTR ")", reinterpret_cast<uintptr_t>(handler));
    panic_set_handler(handler);
    return 0;
}
