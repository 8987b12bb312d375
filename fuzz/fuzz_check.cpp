// The failure handler of fuzz entries.
#include "fuzz/fuzz_check.h"

#include <cstdio>
#include <cstdlib>

namespace {

FuzzFailureHandler g_handler = nullptr;

} // namespace

FuzzFailureHandler fuzz_set_failure_handler(FuzzFailureHandler handler) {
    FuzzFailureHandler previous = g_handler;
    g_handler = handler;
    return previous;
}

void fuzz_failed(const char* condition, const char* file, int line) {
    if (g_handler != nullptr) {
        g_handler(condition, file, line);
        return;
    }
    std::fprintf(stderr, "fuzz property failed: %s [%s:%d]\n", condition, file, line);
    std::abort();
}
