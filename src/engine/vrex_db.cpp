// Opening and closing the databases through the engine interface.
#include "engine/mgmt/mgmt.h"
#include "engine/vrex.h"
#include "engine/vrex_prologue.h"

namespace {

// Opening and closing are forwarded to mgmt() once the prologue has traced the call and reset the
// status. Null texts are replaced for the trace only, because printf-style %s needs a real string;
// OpenDb still receives the null pointers themselves.
const char* shown(const char* text) {
    return text ? text : "<NULL>";
}

} // namespace

int vrex_open_db(const char* db_type, const char* db_path, int rw_mode, int lock_mode, const char* login,
                 const char* password, const char* alias) {
    VREX_PROLOGUE("vrex_open_db(db_type='%s', db_path='%s', db_rw_mode=%d, db_lock_mode=%d, db_login='%s', "
                  "alias='%s')",
                  shown(db_type), shown(db_path), rw_mode, lock_mode, shown(login), shown(alias));
    // A mode of -1 or 7 reaches OpenDb as 2, while the trace above shows the caller's number.
    if (rw_mode != 0 && rw_mode != 1)
        rw_mode = 2;
    return mgmt().OpenDb(db_type, db_path, login, password, alias, rw_mode, lock_mode) == 0 ? 0 : -1;
}

int vrex_close_db() {
    VREX_PROLOGUE("vrex_close_db()");
    mgmt().CloseDb();
    return 0;
}
