// The mark of a C entry point a driver library exports; which marked names leave the library is
// decided by its version script.
//
// Threads: no state.
#pragma once

#define VREX_EXPORT extern "C" __attribute__((visibility("default")))
