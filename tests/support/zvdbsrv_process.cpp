// The stand-in database server as a test's process (see zvdbsrv_process.h).
#include "support/zvdbsrv_process.h"

#include <cstdio>
#include <sstream>

namespace vrex_test {

// Port 0 leaves the choice of a free port to the system, and the server reports the one it got
// through the port file, whose path goes both to the program and to the waiting side.
bool ZvdbsrvProcess::start(const std::string& binary, const std::vector<std::string>& settings) {
    std::vector<std::string> args = {"--port",      "0",
                                     "--port-file", dir_.file("port"),
                                     "--log",       dir_.file("trace.log"),
                                     "--capture",   dir_.file("capture"),
                                     "--trace",     "D2"};
    args.insert(args.end(), settings.begin(), settings.end());
    return server_.start(binary, args, dir_.file("port"), dir_.file("stderr"));
}

std::vector<std::string> ZvdbsrvProcess::captured() const {
    // The file is read afresh here, so frames received after this call show only in a later one.
    std::vector<std::string> lines;
    std::istringstream in(read_file(dir_.file("capture")));
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

std::string hex_bytes(const std::vector<unsigned char>& bytes) {
    std::string out;
    // Exactly enough for a blank, two digits and the terminating null; bytes 0a and ff give "0a
    // ff", and no bytes give an empty string.
    char part[4];
    for (size_t i = 0; i < bytes.size(); ++i) {
        std::snprintf(part, sizeof part, i ? " %02x" : "%02x", bytes[i]);
        out += part;
    }
    return out;
}

} // namespace vrex_test
