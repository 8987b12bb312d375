// The engine's panic: the source named by its file name without extension.

#include "report/util/panic.h"

#include <cstdio>
#include <cstdlib>

#include "engine/util/srcname.h"
#include "report/util/debug.h"

namespace rpt {

void panic(const char* message, const char* source_path, int line) {
    const char* file = srcname_file(source_path);
    int len = srcname_stem_len(file, SrcStem::ToLastDot);
    debug_print('Q', 0, "panic: %s [%.*s:%d]", message, len, file, line);
    std::fprintf(stderr, "panic: %s [%.*s:%d]\n", message, len, file, line);
    std::fflush(stderr);
    std::abort();
}

} // namespace rpt
