// Mgmt: opening and closing databases, FIELD definitions and the view catalog entries.
#include "engine/mgmt/mgmt.h"

#include <cstdio>
#include <cstring>

#include "engine/mgmt/normalize_ident.h"
#include "engine/util/qfail.h"

Mgmt::~Mgmt() {
    // Statements unregister themselves from the map while they go.
    stmts_.Reset();
}

void Mgmt::SetImage6Maker(VDbMaker maker) {
    image6_maker_ = std::move(maker);
}

namespace {

void set_info(const char* text) {
    std::snprintf(q_info, Q_INFO_SIZE, "%s", text);
}

// Names the database after its alias or, without one, after its path's last component; a bare
// path that needs no change leaves the database its own name.
void name_database(VDb* db, const char* path, const char* alias) {
    if (alias != nullptr && alias[0] != '\0') {
        auto normal = NormalizeIdent(alias);
        db->SetName(normal ? normal.get() : alias);
        return;
    }
    const char* slash = path ? std::strrchr(path, '/') : nullptr;
    const char* last = slash ? slash + 1 : (path ? path : "");
    auto normal = NormalizeIdent(last);
    if (normal)
        db->SetName(normal.get());
    else if (slash != nullptr)
        db->SetName(last);
}

} // namespace

int Mgmt::OpenDb(const char* type, const char* path, const char* login, const char* password,
                 const char* alias, int rw_mode, int lock_mode) {
    if (type == nullptr || std::strcmp(type, "IMAGE6") != 0) {
        set_info("Unknown database type");
        return QFAIL(Q_INVVAL, "mgmt");
    }
    if (!image6_maker_) {
        set_info("IMAGE6 databases are not available");
        return QFAIL(Q_DBNOTOPEN, "mgmt");
    }
    std::unique_ptr<VDb> db = image6_maker_();
    if (!db) {
        set_info("IMAGE6 databases are not available");
        return QFAIL(Q_DBNOTOPEN, "mgmt");
    }
    name_database(db.get(), path, alias);
    db->rw_mode = rw_mode;
    db->lock_mode = lock_mode;
    int rc = db->Open(path, login, password, rw_mode);
    if (rc != 0) {
        // The failure must reach the caller even from a database that forgot to record it.
        if (q_status == 0)
            q_status = rc > 0 ? rc : Q_FAILED;
        return -1;
    }
    dbs_.Add(std::move(db));
    return 0;
}

void Mgmt::CloseDb() {
    stmts_.Reset();
    while (dbs_.TxLevel() > 0)
        dbs_.TxRollback();
    views_.DeleteAll();
    dbs_.Clear();
    // FIELD definitions name positions of databases that are gone.
    field_infos_.Clear();
}

int Mgmt::SetFieldInfo(const FieldHdl& hdl, FieldDefRef def) {
    bool has_alias = !def->alias.empty();
    std::string alias = def->alias;
    field_infos_.Set(hdl, std::move(def));
    if (has_alias)
        return dbs_.SetFieldAlias(hdl, alias.c_str()) != 0 ? -1 : 0;
    return 0;
}

int Mgmt::GetViewTableInfo(int n, TableInfo* info) const {
    const View* view = views_.GetAt(n);
    if (view == nullptr)
        return QFAIL(Q_INVVAL, "mgmt");
    return view->GetTableInfo(info);
}

int Mgmt::GetViewColumnInfo(int n, int c, ColumnInfo* info) const {
    const View* view = views_.GetAt(n);
    if (view == nullptr) {
        q_status = Q_NOTFOUND;
        return -1;
    }
    return view->GetColumnInfo(c, info);
}
