// FieldDef and the map of stored FIELD definitions.
#include "engine/mgmt/field_def.h"

#include "common/gdebug.h"
#include "expr/values/val_entry.h"

// Stores FIELD definitions by column handle and writes a definition's description over a
// FieldInfo. The constructor and destructor are defined here because destroying the unique_ptr
// member needs EXPR complete, and the header only forward-declares it.
FieldDef::FieldDef() = default;
FieldDef::~FieldDef() = default;

void FieldDef::ApplyTo(FieldInfo* info) const {
    // Must precede SetName and SetHeading, so that info holds copies of the texts.
    info->SetOwner(1);
    info->type = type;
    info->SetName(name.c_str());
    info->display_width = display_width;
    info->scale = scale;
    info->storage_length = storage_length;
    info->SetHeading(heading.empty() ? nullptr : heading.c_str());
    info->date_format = date_format;
    info->date_base_year = date_base_year;
}

FieldInfoMap::~FieldInfoMap() {
    gdebug_printf('K', 3, "Deleting all field infos ...");
}

void FieldInfoMap::Set(const FieldHdl& hdl, FieldDefRef def) {
    map_[hdl] = std::move(def);
}

// The result is borrowed: a later Set on the same handle or a Clear may free it.
FieldDef* FieldInfoMap::Find(const FieldHdl& hdl) const {
    auto it = map_.find(hdl);
    return it == map_.end() ? nullptr : it->second.get();
}

void FieldInfoMap::Clear() {
    map_.clear();
}
