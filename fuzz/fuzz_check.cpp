// The failure handler of fuzz entries.
#include "fuzz/fuzz_check.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Sends a broken property to the installed handler, or prints it and aborts when none is set, and
// makes the terminated heap copies that entries read from.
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

std::unique_ptr<char[]> fuzz_terminated_copy(const uint8_t* data, size_t size) {
    std::unique_ptr<char[]> text(new char[size + 1]);
    // An empty input may come with a null pointer, which memcpy must not be given.
    if (size > 0)
        std::memcpy(text.get(), data, size);
    text[size] = '\0';
    return text;
}
