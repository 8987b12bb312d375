// The library's export table: every function the ODBC 3 driver exports, with its fixed ordinal
// (report programs bind some by ordinal on the platforms that have ordinals; on ELF everything
// binds by name and the ordinals stay a constant). built says whether this build exports it yet;
// the linker version script lists exactly the built rows.
//
// Threads: constant data; any thread.
#pragma once

#include <cstddef>

namespace vrexdrv {

struct ExportRow {
    int ordinal;
    const char* name;
    bool built;
};

extern const ExportRow kExportTable[];
extern const std::size_t kExportCount;

} // namespace vrexdrv
