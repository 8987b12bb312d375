// The walk of one folder of the checked tree.
#include "tree_files.h"

namespace fs = std::filesystem;

namespace layout {

void for_each_file(const std::string& root, const std::string& folder,
                   const std::function<bool(const fs::path&)>& wanted,
                   const std::function<void(const fs::path&)>& visit) {
    std::error_code ec;
    const fs::path top = fs::path(root) / folder;
    // With ec passed, a missing folder gives false instead of an exception, and the function
    // returns without calling visit. A path that names a plain file ends here too, before the
    // iterator is built.
    if (!fs::is_directory(top, ec))
        return;
    for (const auto& entry : fs::recursive_directory_iterator(top, ec))
        if (entry.is_regular_file() && wanted(entry.path()))
            visit(entry.path());
}

} // namespace layout
