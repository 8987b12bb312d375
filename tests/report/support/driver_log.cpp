// The driver's trace file of the test process (see driver_log.h).
#include "report/support/driver_log.h"

#include <strings.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>

namespace rpt_test {
namespace {

std::string log_path() {
    const char* dir = std::getenv("TMPDIR");
    // The process id in the name keeps test processes that run side by side out of each other's
    // trace.
    return std::string(dir != nullptr && dir[0] != '\0' ? dir : "/tmp") + "/vrex-report-driver-" +
           std::to_string(getpid()) + ".log";
}

// Before main, so before the driver's first call in this process; the file goes at exit.
struct LogSetUp {
    std::string path = log_path();
    LogSetUp() {
        std::remove(path.c_str());
        // The final 1 overwrites values inherited from the environment.
        setenv("VREX_LOG_FLAGS", "A2N2", 1);
        setenv("VREX_LOG_FILE", path.c_str(), 1);
    }
    ~LogSetUp() { std::remove(path.c_str()); }
};
const LogSetUp g_log;

// Opening at the end makes tellg the size; a file not created yet counts as 0, so reading then
// starts at its first line.
long file_size() {
    std::ifstream in(g_log.path, std::ios::binary | std::ios::ate);
    return in ? static_cast<long>(in.tellg()) : 0;
}

} // namespace

DriverLog::DriverLog() : start_(file_size()) {}

std::vector<std::string> DriverLog::bodies() const {
    std::vector<std::string> out;
    std::ifstream in(g_log.path, std::ios::binary);
    in.seekg(start_);
    for (std::string line; std::getline(in, line);) {
        const auto close = line.find(") ");
        out.push_back(close == std::string::npos ? line : line.substr(close + 2));
    }
    return out;
}

// Rereads the file on each call and searches the text after the stamp is cut, so a stamp removed
// by bodies() cannot match.
std::vector<std::string> DriverLog::matching(const std::string& text) const {
    std::vector<std::string> out;
    for (const std::string& line : bodies())
        if (line.find(text) != std::string::npos)
            out.push_back(line);
    return out;
}

std::string conn_item(const std::string& conn, const std::string& key, bool* has) {
    *has = false;
    std::size_t pos = 0;
    while (pos <= conn.size()) {
        std::size_t end = conn.find(';', pos);
        if (end == std::string::npos)
            end = conn.size();
        const std::size_t eq = conn.find('=', pos);
        // The '=' found may belong to a later item or be npos; eq < end rejects both. For
        // "UID=a;DB=b" and key "db", the first item fails on length (3 against 2); the second has
        // eq 8 and end 10, giving "b".
        if (eq < end && eq - pos == key.size() &&
            strncasecmp(conn.c_str() + pos, key.c_str(), key.size()) == 0) {
            *has = true;
            return conn.substr(eq + 1, end - eq - 1);
        }
        pos = end + 1;
    }
    return "";
}

} // namespace rpt_test
