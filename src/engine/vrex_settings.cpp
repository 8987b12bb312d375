// The engine's life-cycle entries and the setters of its engine-wide settings.
#include <new>

#include "common/gdebug.h"
#include "engine/image/image_db.h"
#include "engine/mgmt/audit.h"
#include "engine/mgmt/conn_options.h"
#include "engine/mgmt/mgmt.h"
#include "engine/mgmt/settings.h"
#include "engine/parser/parser.h"
#include "engine/parser/scanner.h"
#include "engine/util/msgcat.h"
#include "engine/vrex.h"

namespace {

// Starts and ends the engine and passes each setting on to the module that keeps it, such as the
// settings, the scanner or the audit list. None of these entries runs the prologue that clears
// q_status and q_info. The int results are the constant 0, so they tell the host nothing about
// whether a value was accepted.
const char* shown(const char* text) {
    return text ? text : "NULL";
}

} // namespace

int vrex_init() {
    // From here a failing operator new ends in out_of_memory, which removes itself before it
    // panics, so a further failure during the panic throws std::bad_alloc instead of entering the
    // handler again.
    std::set_new_handler(out_of_memory);
    // This drops a callback installed earlier, so the host has to call vrex_hdlr after vrex_init,
    // not before.
    panic_set_handler(nullptr);
    nls_init();
    gdebug_printf('K', 2, "vrex_init()");
    // Null selects the default name, the same path a host takes through
    // vrex_set_rowid_name(nullptr).
    settings::set_rowid_name(nullptr);
    mgmt().SetImage6Maker(make_image_db6);
    parser_set_actions(&parser_instance());
    return 0;
}

int vrex_exit() {
    gdebug_printf('K', 2, "vrex_exit()");
    settings::clear_texts();
    audit_clear();
    // What the last parse left (a statement nobody took, a failed statement's queries) goes now.
    parser_instance().Reset();
    return 0;
}

int vrex_set_tmpdir(const char* dir) {
    gdebug_printf('K', 2, "vrex_set_tmpdir(%s)", shown(dir));
    settings::set_tmpdir(dir);
    return 0;
}

int vrex_set_arraysep(const char* sep) {
    gdebug_printf('K', 2, "vrex_set_arraysep(%s)", shown(sep));
    settings::set_arraysep(sep);
    return 0;
}

int vrex_set_rowid_name(const char* name) {
    gdebug_printf('K', 2, "vrex_set_rowid_name(%s)", shown(name));
    settings::set_rowid_name(name);
    return 0;
}

int vrex_set_default_qual(const char* qual) {
    gdebug_printf('K', 2, "vrex_set_default_qual(%s)", shown(qual));
    settings::set_default_qual(qual);
    return 0;
}

const char* vrex_get_default_qual() {
    return settings::default_qual();
}

int vrex_set_sign_ambiguity_workaround(int value) {
    gdebug_printf('K', 2, "vrex_set_sign_ambiguity_workaround(%d)", value);
    settings::set_sign_ambiguity(value);
    return 0;
}

// This entry and the ones below it write no trace line of their own, unlike the setters above.
int vrex_set_quote_char(char quote) {
    settings::set_quote_char(quote);
    return 0;
}

int vrex_set_escape_char(int escape) {
    scanner_set_escape(escape);
    return 0;
}

int vrex_set_client_version(const char* version) {
    settings::set_client_version(version);
    return 0;
}

int vrex_set_conn_options(const char* options) {
    settings::set_stored_conn_options(options);
    return 0;
}

int vrex_conn_options(const char* options) {
    apply_conn_options(options);
    return 0;
}

int vrex_set_audit(const char* name, const char* value, int order_key) {
    audit_add(name, value, order_key);
    return 0;
}

char* vrex_get_audit(const char* prefix) {
    return audit_text(prefix);
}

int vrex_clear_audit() {
    audit_clear();
    return 0;
}
