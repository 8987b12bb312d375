// Allocation in creation paths that report a failed allocation as a status instead of ending the
// process (the client library, the protocol codec): an owner comes back as a std::unique_ptr, null
// when memory is short, and a step that allocates inside a standard container or string runs in
// alloc_try, which turns std::bad_alloc into false. The caller releases the owner into its intrusive
// list or handle only once every step has succeeded, so no failure path needs a delete.
//
// One test seam serves all of them: alloc_seam_fail_nth(n) makes the n-th allocation made through
// these helpers from then on fail (and disarms itself), so a test reaches each failure path once by
// raising n until the operation succeeds.
//
// Threads: the seam's counter is process-wide and unlocked; tests arm it on the thread that runs
// the code. Unarmed, the helpers cost one load and compare.
#pragma once

#include <cstdint>
#include <memory>
#include <new>

// Arms the seam: the n-th helper allocation from now fails. 0 disarms.
void alloc_seam_fail_nth(uint32_t n);
// Counts one helper allocation; true when it is the one that must fail.
bool alloc_seam_fails();

// A new default-constructed T, or null when memory is short (or the seam says so).
template <class T> std::unique_ptr<T> alloc_new() {
    if (alloc_seam_fails())
        return nullptr;
    return std::unique_ptr<T>(new (std::nothrow) T{});
}

// Runs step (which may allocate through containers or strings): false when it ran out of memory
// (or the seam says so; step is then not run).
template <class F> bool alloc_try(F&& step) {
    if (alloc_seam_fails())
        return false;
    try {
        step();
        return true;
    } catch (const std::bad_alloc&) {
        return false;
    }
}
