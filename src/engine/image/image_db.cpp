// ImageDb6: opening (library set-up, logon, audit, open, schema load) and closing.
#include "engine/image/image_db.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "common/gdebug.h"
#include "dbclient/idb.h"
#include "engine/image/db_call.h"
#include "engine/mgmt/audit.h"
#include "engine/mgmt/settings.h"
#include "engine/util/qstatus.h"

namespace {

// Takes a database object from closed to usable and back. Open runs in steps: library
// initialisation, an optional logon, the audit submission, the open call, a capability check, and
// LoadSchema, which fills the items, indexes and tables. The state variable here belongs to the
// process, so initialisation and audit are not repeated for a second database. Close drops what
// one object loaded and leaves that state alone.
int api_state = 0;

constexpr int kCapTransactions = 2;
constexpr int kCapScans = 5;
constexpr int kCapFullText = 11;
constexpr int32_t kRefused = -31; // the server has no such request

int not_open(const char* text) {
    std::snprintf(q_info, sizeof q_info, "%s", text);
    return QERR(Q_DBNOTOPEN);
}

// Audit data go to the server once per process; a server without audit support is no failure.
void submit_audit() {
    char* text = audit_text("odbc_");
    if (text != nullptr) {
        gdebug_printf('E', 2, "Audit: %s", text);
        int32_t status[10] = {};
        // A failure other than the refusal is traced but not returned, so audit trouble does not
        // stop an Open.
        if (idb_audit(0, status, static_cast<int>(std::strlen(text)), text) != 0 && status[0] != kRefused)
            gdebug_printf('S', 1, "Unable to submit audit data, status = %d/%d", status[0], status[9]);
        std::free(text);
    }
    // Set even when there was no text or the submission failed, so later opens do not try again.
    api_state = 2;
}

} // namespace

int image_api_state() {
    return api_state;
}

void image_set_api_state(int state) {
    api_state = state;
}

std::unique_ptr<VDb> make_image_db6() {
    return std::make_unique<ImageDb6>();
}

ImageDb6::~ImageDb6() {
    Close();
}

int ImageDb6::Open(const char* path, const char* login, const char* password, int rw_mode) {
    // A failed initialisation leaves the state at 0, and the next Open tries it again.
    if (api_state == 0) {
        if (idb_init(nullptr, nullptr, nullptr, nullptr) != 0) {
            gdebug_printf('S', 1, "Unable to initialize database API");
            return not_open("Unable to initialize database API");
        }
        api_state = 1;
    }
    if (login != nullptr && idb_logon(login, password) != 0) {
        gdebug_printf('S', 1, "Unable to establish database authorization");
        return not_open("Unable to establish database authorization");
    }
    if (api_state == 1)
        submit_audit();

    int32_t status[10] = {};
    int id = idb_open(path, "", rw_mode != 0 ? 1 : 9, status);
    if (id <= 0) {
        gdebug_printf('S', 1, "Unable to open database '%s', status = %d/%d", path, status[0], status[9]);
        std::snprintf(q_info, sizeof q_info, "%.40s: Unable to open database (%d/%d)", path, status[0],
                      status[9]);
        return QERR(Q_DBNOTOPEN);
    }
    dbid_ = id;

    // "/data/sales/orders" gives the directory "/data/sales/" with its slash and the base name
    // "ORDERS"; a path without a slash gives an empty directory.
    const char* slash = std::strrchr(path, '/');
    const char* last = slash ? slash + 1 : path;
    directory_.assign(path, static_cast<size_t>(last - path));
    base_name_.clear();
    for (const char* p = last; *p; ++p)
        base_name_ += static_cast<char>(std::toupper(static_cast<unsigned char>(*p)));

    // dbid_ is already set here, so after this refusal or a failed schema load Close still has a
    // database to close.
    if (idb_capabilities(static_cast<uint32_t>(dbid_), kCapScans) != 1) {
        gdebug_printf('S', 1, "Unable to open database %s", path);
        gdebug_printf('S', 1, "Database does not provide SCAN capabilities");
        return not_open("Database lacks SCAN capabilities");
    }
    transactions_ = idb_capabilities(static_cast<uint32_t>(dbid_), kCapTransactions) == 1;
    return LoadSchema(path);
}

int ImageDb6::LoadSchema(const char* path) {
    uint32_t id = static_cast<uint32_t>(dbid_);
    // The order matters: indexes are built from the items, sets from both, and the full-text
    // fields are added to finished tables. The first nonzero code ends the load.
    if (int rc = load_schema_items(id, path, settings::rowid_name(), &items_))
        return rc;
    if (int rc = load_schema_indexes(id, path, items_, &indexes_))
        return rc;
    if (int rc = load_schema_sets(id, path, items_, indexes_, &tables_))
        return rc;
    if (idb_capabilities(id, kCapFullText) == 1)
        return load_schema_fts(id, path, items_, &tables_);
    return 0;
}

int ImageDb6::Close() {
    if (dbid_ == -1)
        return 0;
    int32_t status[10] = {};
    if (idb_close(static_cast<uint32_t>(dbid_), nullptr, 1, status) != 0)
        return REPORT_DB_ERROR(status);
    dbid_ = -1;
    transactions_ = false;
    // Tables go first because their columns and index entries point at the items and indexes
    // cleared after them.
    tables_.clear();
    indexes_.clear();
    items_ = SchemaItems{};
    base_name_.clear();
    directory_.clear();
    return 0;
}
