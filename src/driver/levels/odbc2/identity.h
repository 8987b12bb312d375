// The ODBC 2 library's version resource values, 64-bit ([0]) and 32-bit ([1]) build: what a
// platform with version resources shows for the file. Kept as constants; ELF has no such resource.
//
// Threads: constant data; any thread.
#pragma once

#include <cstdint>

namespace vrexdrv {

struct VersionResource {
    const char* file_description;
    const char* internal_name;
    const char* product_version;
    uint16_t file_version[4];
};

extern const VersionResource kVersionResource[2];

} // namespace vrexdrv
