// readelf's report on a built file, for the tests of how programs and libraries are linked.
// Threads: any (each call runs readelf as a child of its own).
#pragma once

#include <string>

namespace vrex_test {

// What "readelf <options> <path>" prints, its errors included; empty when it cannot run.
std::string readelf(const std::string& options, const std::string& path);

} // namespace vrex_test
