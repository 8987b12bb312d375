// Export names from the table, the version script and nm.
#include "driver/support/export_check.h"

#include <cstdio>
#include <memory>
#include <regex>
#include <sstream>

#include "support/temp_dir.h"

namespace vrex_test {

// Gathers export names from three sources into sorted sets without duplicates, so that they can be
// compared directly. The export table gives its rows marked as built, the linker version script
// the names in its global section, and nm the symbols found in the library itself.
std::set<std::string> built_export_names(const vrexdrv::ExportRow* table, std::size_t count) {
    std::set<std::string> names;
    for (std::size_t i = 0; i < count; ++i)
        if (table[i].built) {
            names.insert(table[i].name);
        }
    return names;
}

std::set<std::string> version_script_names(const std::string& map_path) {
    const std::string map = read_file(map_path);
    std::set<std::string> listed;
    const auto global = map.find("global:");
    const auto local = map.find("local:");
    // Both labels are needed, global first; otherwise the set stays empty.
    if (global == std::string::npos || local == std::string::npos || local < global)
        return listed;
    const std::string section = map.substr(global, local - global);
    // The semicolon is required, so the label "global:" itself does not match.
    const std::regex name(R"(([A-Za-z_][A-Za-z0-9_]*);)");
    for (auto it = std::sregex_iterator(section.begin(), section.end(), name); it != std::sregex_iterator();
         ++it)
        listed.insert((*it)[1]);
    return listed;
}

std::set<std::string> dynamic_symbols(const std::string& library, const char* which) {
    const std::string cmd = std::string("nm -D ") + which + " " + library;
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(cmd.c_str(), "r"), pclose);
    std::set<std::string> names;
    char line[512];
    while (pipe && std::fgets(line, sizeof line, pipe.get())) {
        // The name is the last field, with its symbol version after an "@".
        std::istringstream fields(line);
        std::string field, name;
        while (fields >> field)
            name = field;
        if (!name.empty())
            names.insert(name.substr(0, name.find('@')));
    }
    return names;
}

} // namespace vrex_test
