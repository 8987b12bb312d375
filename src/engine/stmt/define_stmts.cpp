// CREATE VIEW, DROP VIEW and FIELD.
#include "engine/stmt/define_stmts.h"

#include <cstdio>

#include "engine/mgmt/mgmt.h"
#include "engine/util/panic.h"
#include "engine/util/qfail.h"

CreateViewStmt::CreateViewStmt(ViewRef view) : view_(std::move(view)) {
    mgmt().AddStmt(this);
}

CreateViewStmt::~CreateViewStmt() {
    mgmt().DeleteStmt(handle);
}

int CreateViewStmt::execute(ParamList*) {
    if (!view_)
        PANIC("view");
    // The view is passed without being moved, so the statement keeps its own reference; every
    // non-zero result becomes -1.
    return mgmt().AddView(view_) == 0 ? 0 : -1;
}

// Null parts become empty strings, so DropView() gets an empty string, not a null pointer, for a
// qualifier or owner that was left out.
DropViewStmt::DropViewStmt(const char* qualifier, const char* owner, const char* name)
    : qualifier_(qualifier ? qualifier : ""), owner_(owner ? owner : ""), name_(name ? name : "") {
    mgmt().AddStmt(this);
}

DropViewStmt::~DropViewStmt() {
    mgmt().DeleteStmt(handle);
}

int DropViewStmt::execute(ParamList*) {
    return mgmt().DropView(qualifier_.c_str(), owner_.c_str(), name_.c_str()) == 0 ? 0 : -1;
}

FieldStmt::FieldStmt(FieldDefRef def) : def_(std::move(def)) {
    mgmt().AddStmt(this);
}

FieldStmt::~FieldStmt() {
    mgmt().DeleteStmt(handle);
}

int FieldStmt::execute(ParamList*) {
    // Refused before SetFieldInfo() is reached, so a definition already stored for the column
    // stays as it was.
    if (def_->expr) {
        std::snprintf(q_info, Q_INFO_SIZE, "%s", "Sorry - not implemented yet");
        return QFAIL(Q_SORRY, "field");
    }
    // Unlike the view statements, this hands back the result code unchanged.
    return mgmt().SetFieldInfo(def_->hdl, def_);
}
