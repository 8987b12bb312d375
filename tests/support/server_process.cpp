// Server processes for integration tests (see server_process.h).
#include "support/server_process.h"

#include <cstdlib>

#include "support/temp_dir.h"

namespace vrex_test {

namespace {

// Loading a large generated database in the sanitized build can take the stand-in more than half
// a minute on a loaded two-core machine. The wait still ends at once when the child dies, so the
// guard only matters for a server that hangs; it stays below ctest's time-out for a test.
constexpr int kServerStartGuardMs = 100000;

} // namespace

bool ServerProcess::start(const std::string& program, const std::vector<std::string>& args,
                          const std::string& port_file, const std::string& stderr_path,
                          const std::vector<std::string>& env) {
    port_ = 0;
    if (!child_.start(program, args, stderr_path, env))
        return false;
    if (!child_.wait_for_file(port_file, kServerStartGuardMs)) {
        child_.stop();
        return false;
    }
    std::string text = read_file(port_file);
    char* end = nullptr;
    long port = std::strtol(text.c_str(), &end, 10);
    if (end == text.c_str() || port <= 0 || port > 65535) {
        child_.stop();
        return false;
    }
    port_ = static_cast<int>(port);
    return true;
}

} // namespace vrex_test
