// The callables that run statements, set traces and read the report line by line.
#include <cstdio>
#include <cstring>
#include <string>

#include "report/host/dll_block.h"
#include "report/host/dll_funcs.h"
#include "report/mgmt/api.h"
#include "report/mgmt/engine_state.h"

namespace rpt {

namespace {

// Engine line buffers of Hdrline and Nextrow.
constexpr int kLineSize = 4096;

// Removes at most one newline: "ab\n" becomes "ab", while "ab\n\n" keeps its first one. The length
// test comes first because n - 1 would wrap around on an empty text.
void drop_newline(char* buf) {
    size_t n = strlen(buf);
    if (n > 0 && buf[n - 1] == '\n')
        buf[n - 1] = '\0';
}

// Takes a descriptor index, where 0 is the function name, not a position in args. A failed lookup
// answers false before t.type is read.
bool is_int_scalar(int i) {
    DllArgType t;
    return dllif_arg_type(i, &t) && t.type == PROTO_INT_BY_REF;
}

bool is_string_scalar(int i) {
    DllArgType t;
    return dllif_arg_type(i, &t) && t.type == PROTO_STRING;
}

} // namespace

int dll_version(std::vector<DllConv>& args) {
    return dllif_set_string(DLL_VERSION_TEXT, strlen(DLL_VERSION_TEXT), &args[0].strings[0]);
}

int dll_compiled(std::vector<DllConv>& args) {
    // "Mmm dd yyyy", the day right-aligned in two characters.
    return dllif_set_string(__DATE__, strlen(__DATE__), &args[0].strings[0]);
}

int dll_debug(std::vector<DllConv>& args) {
    int level = dll_int(args[0]);
    fprintf(stderr, "Vrex DLL: Debug level set to %d\n", level);
    dll_host.trace = level;
    return DLL_OK;
}

int dll_debug_ex(std::vector<DllConv>& args) {
    fprintf(stderr, "Vrex DLL: Execution debug flags set to %s\n", args[0].ztext.c_str());
    api_set_debug(args[0].ztext.c_str());
    return DLL_OK;
}

int dll_logfile(std::vector<DllConv>& args) {
    const char* path = args[0].ztext.c_str();
    // The outcome is only reported on standard error; the caller gets DLL_OK either way.
    if (api_set_logfile(path) == 0)
        fprintf(stderr, "Vrex DLL: Log file set to %s\n", path);
    else
        fprintf(stderr, "Vrex DLL: Failed to set log file to %s\n", path);
    return DLL_OK;
}

// Exec (zv, status [, aux] [, auxtext]).
int dll_exec(std::vector<DllConv>& args) {
    // args leaves out the function name, so args[1], the status, is descriptor 2 in the type
    // checks below.
    int n = static_cast<int>(args.size());
    if (n < 2 || n > 4)
        return DLL_ERR_ARGC;
    // Descriptor indexes: zv is 1, status 2, aux 3, auxtext 4.
    if (!is_int_scalar(2) || (n >= 3 && !is_int_scalar(3)) || (n >= 4 && !is_string_scalar(4)))
        return DLL_ERR_TYPE;
    // The optional outputs are cleared before the statement runs, so a caller never reads back old
    // contents. Nothing below writes them again.
    if (n >= 3)
        dll_set_int(args[2], 0, 0);
    if (n >= 4)
        args[3].strings[0].length = 0;
    const DllString& zv = args[0].strings[0];
    int status = api_exec(zv.text, zv.length);
    // One argument carries two meanings: a nonzero engine status, or on success the stmt_kind read
    // after the statement has run.
    dll_set_int(args[1], 0, status != 0 ? status : stmt_kind);
    return DLL_OK;
}

int dll_explain(std::vector<DllConv>& args) {
    DllString& msg = args[0].strings[0];
    // One zero byte more than the capacity, so strlen finds an end even when all msg.capacity
    // bytes are filled: a capacity of 80 gives 81 bytes.
    std::string buf(static_cast<size_t>(msg.capacity) + 1, '\0');
    api_explain(buf.data(), msg.capacity, dll_int(args[1]));
    size_t n = strlen(buf.c_str());
    return dllif_set_string(buf.c_str(), n, &msg);
}

int dll_hdrline(std::vector<DllConv>& args) {
    char buf[kLineSize];
    buf[0] = '\0';
    int status = api_hdrline(dll_int(args[0]), buf, sizeof buf);
    if (status == 0)
        drop_newline(buf);
    else
        buf[0] = '\0';
    // Stored before the text, so the caller has the engine's status even when the text is refused
    // and the result code reports that instead.
    dll_set_int(args[2], 0, status);
    return dllif_set_string(buf, strlen(buf), &args[1].strings[0]);
}

int dll_rowcount(std::vector<DllConv>& args) {
    int rows = 0;
    int status = api_rowcount(&rows);
    dll_set_int(args[0], 0, rows);
    dll_set_int(args[1], 0, status);
    return DLL_OK;
}

int dll_nextrow(std::vector<DllConv>& args) {
    char buf[kLineSize];
    buf[0] = '\0';
    int status = api_nextrow(buf, sizeof buf);
    if (status == 0) {
        drop_newline(buf);
        // A row that was read keeps its text even when q_status replaces the zero status; only a
        // failing api_nextrow empties it.
        if (q_status != 0)
            status = q_status;
    } else {
        buf[0] = '\0';
    }
    dll_set_int(args[1], 0, status);
    return dllif_set_string(buf, strlen(buf), &args[0].strings[0]);
}

} // namespace rpt
