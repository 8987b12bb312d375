// Source-location names for the trace lines of qerr and panic.
#include "engine/util/srcname.h"

#include <cstring>

const char* srcname_file(const char* path) {
    if (path == nullptr)
        return "";
    const char* slash = std::strrchr(path, '/');
    return slash ? slash + 1 : path;
}

int srcname_stem_len(const char* file, SrcStem cut) {
    const char* dot = cut == SrcStem::ToFirstDot ? std::strchr(file, '.') : std::strrchr(file, '.');
    return static_cast<int>(dot ? dot - file : std::strlen(file));
}
