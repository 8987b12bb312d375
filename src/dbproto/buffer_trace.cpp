// The failure traces shared by the Buffer codec.
#include "dbproto/buffer_internal.h"

#include "common/gdebug.h"

// Traces a codec failure in up to two lines: the failed operation, then the context text if the
// buffer has one.
void buffer__trace_context(const Buffer* b, int level) {
    if (b->context)
        gdebug_printf('P', level, "Occurred during %s", b->context);
}

void buffer__trace_charset_failure(const Buffer* b, const char* operation, const char* function) {
    gdebug_printf('P', 1, "%s - %s failed", operation, function);
    buffer__trace_context(b, 1);
}
