// The engine's allocation-failure handler. It lives in a file of its own because its panic line
// names this file ("[util:<line>]").
#include <new>

#include "engine/util/panic.h"

void out_of_memory() {
    std::set_new_handler(nullptr);
    panic("memory allocation failed", __FILE__, __LINE__);
}
