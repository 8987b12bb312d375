// Trace line of a failed ini reader operation.
#include "server/config/ini_check.h"

#include <cstring>

#include "common/gdebug.h"

namespace Ini {

// Only -1 counts as a failure; another negative result passes through without a trace.
int CheckError(int result, const char* operation) {
    if (result != -1)
        return result;
    int err = ini_errno();
    if (err == 0) {
        gdebug_printf('C', 0, "%s failed", operation);
        return result;
    }
    // The path is cut by moving module past each separator: "a/b/reader.cpp" ends as "reader.cpp",
    // and a name without one stays whole.
    const char* module = ini_error_file();
    for (const char* p = module; *p != '\0'; ++p)
        if (*p == '/' || *p == '\\')
            module = p + 1;
    gdebug_printf('C', 0, "%s failed: %s, errno=%d, %s(%d)", operation,
                  gdebug_syserr_text(static_cast<unsigned>(err)), err, module, ini_error_line());
    return result;
}

} // namespace Ini
