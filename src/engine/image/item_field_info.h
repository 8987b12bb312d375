// The SQL column description (FieldInfo) of a database item: type, display width, storage length
// and scale by item type and size, a date item's storage form, a scaled number's scale.
//
// Threads: pure function.
#pragma once

#include "engine/image/item_desc.h"
#include "engine/util/field_info.h"

// Fills info (name: the item's name, not owned; heading none) from item.
void item_field_info(const ItemDesc& item, FieldInfo* info);
