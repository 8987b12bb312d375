// The thirteen callables of the host. Each takes its converted arguments in prototype order
// (a VarArg tail as the caller passed it) and returns the call's result code; engine statuses go
// to the status arguments.
//
// Threads: single-threaded, like the engine.
#pragma once

#include <vector>

#include "report/host/dllif.h"

namespace rpt {

inline constexpr const char* DLL_VERSION_TEXT = "A.04.20";

int dll_version(std::vector<DllConv>& args);
int dll_compiled(std::vector<DllConv>& args);
int dll_debug(std::vector<DllConv>& args);
int dll_debug_ex(std::vector<DllConv>& args);
int dll_logfile(std::vector<DllConv>& args);
int dll_exec(std::vector<DllConv>& args);
int dll_explain(std::vector<DllConv>& args);
int dll_hdrline(std::vector<DllConv>& args);
int dll_rowcount(std::vector<DllConv>& args);
int dll_nextrow(std::vector<DllConv>& args);
int dll_hdrval(std::vector<DllConv>& args);
int dll_nextval(std::vector<DllConv>& args);
int dll_xnextval(std::vector<DllConv>& args);

} // namespace rpt
