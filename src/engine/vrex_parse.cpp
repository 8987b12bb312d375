// The engine entries that take statement text: prepare, execute at once, run a repository file.
#include <cstring>

#include "common/gdebug.h"
#include "engine/parser/parse_entry.h"
#include "engine/util/hexdump.h"
#include "engine/vrex.h"
#include "engine/vrex_prologue.h"

namespace {

// The statement text into the trace, when the engine's entries are traced.
void dump_text(const char* title, const char* text) {
    if (text != nullptr && gdebug_enabled('K', 2))
        debug_hexdump(title, text, static_cast<unsigned>(std::strlen(text)));
}

} // namespace

int vrex_prepare(const char* text, int* hdl, int* num_params) {
    q_status = 0;
    q_info[0] = '\0';
    dump_text("vrex_prepare", text);
    int params = 0;
    *hdl = prepare_statement(text, &params);
    if (*hdl != -1)
        *num_params = params;
    gdebug_printf('K', 2, "vrex_prepare(), hdl=%d, num_params=%d", *hdl, params);
    return *hdl == -1 ? -1 : 0;
}

int vrex_exec_direct(const char* text, ParamList* params, int* hdl) {
    q_status = 0;
    q_info[0] = '\0';
    if (gdebug_enabled('K', 2)) {
        dump_text("vrex_exec_direct", text);
        gdebug_printf('K', 2, "num_params=%d", params != nullptr ? params->count : 0);
    }
    *hdl = exec_direct_statement(text, params);
    gdebug_printf('K', 2, "vrex_exec_direct(), hdl=%d", *hdl);
    return *hdl == -1 ? -1 : 0;
}

int vrex_repository(const char* file_name) {
    VREX_PROLOGUE("vrex_repository(fname='%s')", file_name != nullptr ? file_name : "");
    return parse_statement_file(file_name);
}
