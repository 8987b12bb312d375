// The function and prototype tables of the dispatcher: constant records, matched by name.
#include <cstring>

#include "report/host/dll_funcs.h"
#include "report/host/dllif.h"

namespace rpt {

// Constant tables that tell the dispatcher which callable a name means and what arguments it
// takes. dll_find_function picks a record of dll_functions, whose first_proto and arg_cnt cut a
// run out of dll_protos: Hdrline with 9 and 3 owns records 9 to 11. Inserting a prototype shifts
// the later runs, so the starts after it must move along. A VarArg must be the last of its run,
// since the walk over the prototypes does not pass it.
const DllProtoEntry dll_protos[] = {
    {"verstr", PROTO_STRING, 0},          // 0 Version
    {"datestr", PROTO_STRING, 0},         // 1 Compiled
    {"debug_lvl", PROTO_INT_BY_VALUE, 0}, // 2 Debug
    {"flags", PROTO_ZSTRING, 0},          // 3 DebugEx
    {"filename", PROTO_ZSTRING, 0},       // 4 LogFile
    {"zv", PROTO_STRING, 0},              // 5 Exec
    {"...", PROTO_VARARG, 0},
    {"msgbuf", PROTO_STRING, 0}, // 7 Explain
    {"mode", PROTO_INT_BY_VALUE, 0},
    {"line", PROTO_INT_BY_VALUE, 0}, // 9 Hdrline
    {"text", PROTO_STRING, 0},
    {"status", PROTO_INT_BY_REF, 0},
    {"rows", PROTO_INT_BY_REF, 0}, // 12 Rowcount
    {"status", PROTO_INT_BY_REF, 0},
    {"text", PROTO_STRING, 0}, // 14 Nextrow
    {"status", PROTO_INT_BY_REF, 0},
    {"status", PROTO_INT_BY_REF, 0}, // 16 Hdrval
    {"count", PROTO_INT_BY_REF, 0},
    {"...", PROTO_VARARG, 0},
    {"status", PROTO_INT_BY_REF, 0}, // 19 Nextval
    {"...", PROTO_VARARG, 0},
    {"vname", PROTO_ZSTRING, 0}, // 21 XNextval
    {"xbuf", PROTO_STRING, 0},
    {"col_cnt", PROTO_INT_BY_REF, 0},
    {"status", PROTO_INT_BY_REF, 0},
};

const DllFunc dll_functions[] = {
    {"Version", 0, 1, dll_version},    {"Compiled", 1, 1, dll_compiled}, {"Debug", 2, 1, dll_debug},
    {"DebugEx", 3, 1, dll_debug_ex},   {"LogFile", 4, 1, dll_logfile},   {"Exec", 5, 2, dll_exec},
    {"Explain", 7, 2, dll_explain},    {"Hdrline", 9, 3, dll_hdrline},   {"Rowcount", 12, 2, dll_rowcount},
    {"Nextrow", 14, 2, dll_nextrow},   {"Hdrval", 16, 3, dll_hdrval},    {"Nextval", 19, 2, dll_nextval},
    {"XNextval", 21, 4, dll_xnextval},
};
const int dll_function_count = static_cast<int>(sizeof dll_functions / sizeof dll_functions[0]);

// kNames is indexed by the DllProto value, so both must keep the same order; codes below 0 or
// above 9 are answered before the lookup.
const char* dll_proto_name(int type) {
    static const char* const kNames[] = {"VarArg",      "IntByValue",      "IntByReference", "IntArray",
                                         "RealByValue", "RealByReference", "RealArray",      "zString",
                                         "String",      "StringArray"};
    if (type < 0 || type >= static_cast<int>(sizeof kNames / sizeof kNames[0]))
        return "Unknown";
    return kNames[type];
}

const DllFunc* dll_find_function(const char* name, size_t length) {
    for (const DllFunc& f : dll_functions) {
        // Comparing the lengths first keeps memcmp inside both texts, lets name come without a
        // terminator, and stops Debug from matching DebugEx.
        if (strlen(f.name) == length && memcmp(f.name, name, length) == 0)
            return &f;
    }
    return nullptr;
}

} // namespace rpt
