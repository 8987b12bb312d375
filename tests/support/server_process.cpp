// Server processes for integration tests (see server_process.h).
#include "support/server_process.h"

#include <cstdlib>

#include "support/temp_dir.h"

namespace vrex_test {

bool ServerProcess::start(const std::string& program, const std::vector<std::string>& args,
                          const std::string& port_file, const std::string& stderr_path,
                          const std::vector<std::string>& env) {
    port_ = 0;
    if (!child_.start(program, args, stderr_path, env))
        return false;
    if (!child_.wait_for_file(port_file)) {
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
