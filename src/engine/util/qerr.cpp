// The engine's last status, its info text and qerr, the single exit of every failure site.
#include "engine/util/qstatus.h"

#include <cstring>

#include "common/gdebug.h"
#include "engine/util/srcname.h"

int q_status = 0;
char q_info[Q_INFO_SIZE] = "";

namespace {

// Room for any file name a failure site can pass; longer names are cut.
char last_file[256] = "";
int last_line = 0;

} // namespace

int qerr(int status, const char* name, const char* source_path, int line) {
    const char* file = srcname_file(source_path);
    gdebug_printf('Y', 2, "qerr: status = %d (%s) [%.*s:%d]", status, name ? name : "",
                  srcname_stem_len(file, SrcStem::ToFirstDot), file, line);
    if (q_info[0] != '\0')
        gdebug_printf('Y', 2, "qerr: info = %s", q_info);
    std::strncpy(last_file, file, sizeof last_file - 1);
    last_file[sizeof last_file - 1] = '\0';
    last_line = line;
    return status;
}

const char* qerr_last_file() {
    return last_file;
}

int qerr_last_line() {
    return last_line;
}
