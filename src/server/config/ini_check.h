// Ini::CheckError: the server's trace line for a failed ini reader operation (platform/ini.h),
// written from the reader's last-error record under letter C.
//
// Threads: as the ini reader (one thread at a time).
#pragma once

#include "platform/ini.h"

namespace Ini {

// Returns result unchanged; for -1 it first traces (C, level 0) "%s failed" with operation when
// the record's errno is 0, else "%s failed: %s, errno=%d, %s(%d)" with operation, the system text,
// errno, the reader's module name after its last '/' or backslash and the check's number.
int CheckError(int result, const char* operation);

} // namespace Ini
