// FieldDef: a FIELD definition that re-describes a database column (type, sizes, date or time
// storage, heading) and may give it an alias; every later lookup of the column sees it.
// FieldInfoMap: the stored definitions by column handle.
//
// A definition is shared by its FIELD statement and the map (counted references through
// std::shared_ptr); the last holder frees it.
//
// Threads: process-global through Mgmt; one thread at a time uses the engine.
#pragma once

#include <map>
#include <memory>
#include <string>

#include "engine/util/field_info.h"
#include "engine/util/handles.h"

class EXPR;

struct FieldDef {
    FieldDef();
    FieldDef(const FieldDef&) = delete;
    FieldDef& operator=(const FieldDef&) = delete;
    ~FieldDef();

    FieldHdl hdl;               // the redefined column; a -1 part when it names none
    std::unique_ptr<EXPR> expr; // a computed field's expression (refused at execution)
    std::string alias;          // new name of the column; empty for none
    FieldType type = FldType_Invalid;
    std::string name;
    int display_width = 0;
    int scale = 0;
    int storage_length = 0;
    std::string heading; // empty for none
    int date_format = 0;
    int date_base_year = 0;

    // Makes info own its texts and take this definition's description (the name and heading as
    // copies, an empty heading as none).
    void ApplyTo(FieldInfo* info) const;
};

using FieldDefRef = std::shared_ptr<FieldDef>;

class FieldInfoMap {
  public:
    FieldInfoMap() = default;
    FieldInfoMap(const FieldInfoMap&) = delete;
    FieldInfoMap& operator=(const FieldInfoMap&) = delete;
    // Traces "Deleting all field infos ..." and releases every definition.
    ~FieldInfoMap();

    // Stores def under hdl, replacing an earlier definition.
    void Set(const FieldHdl& hdl, FieldDefRef def);
    // The definition stored under exactly hdl, or null.
    FieldDef* Find(const FieldHdl& hdl) const;
    void Clear();
    int size() const { return static_cast<int>(map_.size()); }

  private:
    std::map<FieldHdl, FieldDefRef> map_;
};
