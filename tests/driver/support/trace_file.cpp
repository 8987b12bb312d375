// Driver trace into a temporary file.
#include "driver/support/trace_file.h"

#include <algorithm>
#include <cstdio>
#include <sstream>

#include "driver/base/trace.h"

namespace vrex_test {

// path_ is made from dir_, so dir_ has to stay declared before it in the class.
DriverTrace::DriverTrace(const char* flags) : path_(dir_.file("trace.log")) {
    vrexdrv::dbg_open(flags, std::fopen(path_.c_str(), "a"));
}

DriverTrace::~DriverTrace() {
    // Runs before the members are destroyed, so tracing has stopped by the time the temporary
    // folder goes.
    vrexdrv::dbg_open("", nullptr);
}

std::vector<std::string> DriverTrace::lines() const {
    std::vector<std::string> out;
    std::istringstream in(text());
    for (std::string line; std::getline(in, line);)
        out.push_back(line);
    return out;
}

std::vector<std::string> DriverTrace::bodies() const {
    std::vector<std::string> out;
    for (const auto& line : lines()) {
        // Cuts after the first ") ", so "(x) A2: text" gives "A2: text"; a line without it is kept
        // whole.
        const auto close = line.find(") ");
        out.push_back(close == std::string::npos ? line : line.substr(close + 2));
    }
    return out;
}

// The whole body must be equal; a part of one does not match.
bool DriverTrace::has_body(const std::string& body) const {
    const auto all = bodies();
    return std::find(all.begin(), all.end(), body) != all.end();
}

} // namespace vrex_test
