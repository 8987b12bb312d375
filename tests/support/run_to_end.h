// Runs a program as a child to its end for tests that check exit codes and output files: spawn
// with the given request, wait (bounded, event-driven) and reap. The caller owns the descriptors
// in the request. One test thread per call.
#pragma once

#include <string>

#include "platform/spawn.h"

namespace vrex_test {

// Exit code of the child, or -1 when it could not start, was killed by a signal, or ran past
// guard_ms (it is then killed).
int run_to_end(const std::string& path, const SpawnRequest& req, int guard_ms = 60000);

} // namespace vrex_test
