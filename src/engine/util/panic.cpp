// panic: the engine's stop for broken internal invariants, through the host's handler.
#include "engine/util/panic.h"

#include <cstdio>
#include <cstdlib>

#include "common/gdebug.h"
#include "engine/util/srcname.h"

namespace {

// Stops the process after a broken invariant, giving the installed handler the first word. If
// there is none, or it returns, the message goes to the trace and standard error with a shortened
// file name, and abort follows.
PanicHandler panic_handler = nullptr;

} // namespace

PanicHandler panic_set_handler(PanicHandler handler) {
    PanicHandler previous = panic_handler;
    panic_handler = handler;
    return previous;
}

void panic(const char* text, const char* source_path, int line) {
    if (text == nullptr)
        text = "";
    if (panic_handler != nullptr)
        panic_handler(text, source_path ? source_path : "", line);
    const char* file = srcname_file(source_path);
    int shown = srcname_stem_len(file, SrcStem::ToLastDot);
    gdebug_printf('K', 0, "panic: %s [%.*s:%d]", text, shown, file, line);
    std::fprintf(stderr, "panic: %s [%.*s:%d]\n", text, shown, file, line);
    // abort need not flush stdio buffers, so this comes first.
    std::fflush(stderr);
    std::abort();
}
