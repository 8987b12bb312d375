// readelf's report on a built file (readelf.h).
#include "support/readelf.h"

#include <cstdio>

namespace vrex_test {

// Runs readelf through the shell and collects its output; options stay unquoted so that several
// can be passed, while the quoted path may hold spaces.
std::string readelf(const std::string& options, const std::string& path) {
    std::string out;
    FILE* pipe = popen(("readelf " + options + " '" + path + "' 2>&1").c_str(), "r");
    if (pipe == nullptr)
        return out;
    char buf[4096];
    for (size_t n; (n = fread(buf, 1, sizeof buf, pipe)) > 0;)
        out.append(buf, n);
    pclose(pipe);
    return out;
}

} // namespace vrex_test
