// The export tables of the two driver libraries: every function each exports, with its fixed
// ordinal (report programs bind some by ordinal on the platforms that have ordinals; on ELF
// everything binds by name and the ordinals stay a constant). built says whether the library
// exports it yet; each library's linker version script lists exactly its built rows.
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

// The ODBC 3 library (vrex3o.map).
extern const ExportRow kExportTable[];
extern const std::size_t kExportCount;

// The ODBC 2 library (vrexo.map).
extern const ExportRow kOdbc2ExportTable[];
extern const std::size_t kOdbc2ExportCount;

} // namespace vrexdrv
