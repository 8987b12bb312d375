// Property checks of fuzz entries. An entry has the libFuzzer signature
// (int entry(const uint8_t* data, size_t size), returning 0) and checks what must hold for any
// input with FUZZ_CHECK. The same entries run under libFuzzer (fuzz/ targets) and in bounded
// loops of the unit tests, which install a handler that turns a broken property into a test
// failure.
//
// Threads: the handler is process-wide; entries run on one thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

// Called with the failed condition's text and place.
using FuzzFailureHandler = void (*)(const char* condition, const char* file, int line);

// Installs handler (null: the default, which writes the condition to standard error and aborts,
// as libFuzzer expects of a finding) and returns the previous one.
FuzzFailureHandler fuzz_set_failure_handler(FuzzFailureHandler handler);

// The input as a text in a heap block of exactly its size plus the terminator, so that a read
// past it is a sanitizer finding.
std::unique_ptr<char[]> fuzz_terminated_copy(const uint8_t* data, size_t size);

// Reports a broken property through the installed handler.
void fuzz_failed(const char* condition, const char* file, int line);

// In an entry (a function returning int): reports and returns 0 when cond is false.
#define FUZZ_CHECK(cond)                                                                                     \
    do {                                                                                                     \
        if (!(cond)) {                                                                                       \
            fuzz_failed(#cond, __FILE__, __LINE__);                                                          \
            return 0;                                                                                        \
        }                                                                                                    \
    } while (0)
