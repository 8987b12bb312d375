// Waiting for a file that another thread or process writes once it is ready (a port file, say),
// event-driven through inotify, never by sleeping.
#pragma once

#include <string>

namespace vrex_test {

// Waits until path exists (created or renamed into place), the guard time runs out, or stop_fd
// (when not -1) becomes readable, for example the process descriptor of a writer that ended.
// Returns true when the file is there.
bool wait_for_path(const std::string& path, int guard_ms, int stop_fd = -1);

} // namespace vrex_test
