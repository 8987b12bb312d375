// What a driver library exports, three ways for the export-table tests of each level: the built
// rows of its table, the names its linker version script lists, and what the built library's
// dynamic symbol table really holds (nm -D).
//
// Threads: one test thread.
#pragma once

#include <cstddef>
#include <set>
#include <string>

#include "driver/exports/export_table.h"

namespace vrex_test {

std::set<std::string> built_export_names(const vrexdrv::ExportRow* table, std::size_t count);
// The names of the script's global section (empty when the file cannot be read).
std::set<std::string> version_script_names(const std::string& map_path);
// which: the nm option, "--defined-only" or "--undefined-only". Names without their symbol version.
std::set<std::string> dynamic_symbols(const std::string& library, const char* which);

} // namespace vrex_test
