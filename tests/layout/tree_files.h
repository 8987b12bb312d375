// The files of one folder of the checked tree, for the layout checks: every regular file under
// root/folder (at any depth) that a filter takes, handed to a visitor; a missing folder has none.
//
// Threads: one thread; no state.
#pragma once

#include <filesystem>
#include <functional>
#include <string>

namespace layout {

void for_each_file(const std::string& root, const std::string& folder,
                   const std::function<bool(const std::filesystem::path&)>& wanted,
                   const std::function<void(const std::filesystem::path&)>& visit);

} // namespace layout
