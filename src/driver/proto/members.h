// The counted member lists shared by the composite elements (a row of values, a batch of rows, a
// parameter set): a 16-bit count, then each member element in list order.
//
// Threads: as the elements (one message, one call).
#pragma once

#include <cstdint>
#include <memory>

#include "driver/proto/wire.h"

namespace vrexdrv::members {

template <class Item> Item* Next(Item* item) {
    return static_cast<Item*>(item->NextElement());
}

// Decodes count new members and appends each once decoded; what was appended before a failure
// stays in the list.
template <class Item, class ItemList>
int Get(const uint8_t*& position, const uint8_t* end, uint16_t count, ItemList& list, int32_t& kind) {
    for (uint32_t i = 0; i < count; ++i) {
        auto item = alloc_new<Item>();
        if (!item) {
            kind = FK_MEMORY;
            return 0;
        }
        if (!item->GetElement(position, end, kind))
            return 0;
        list.Append(item.release());
    }
    return 1;
}

template <class ItemList> uint16_t Count(const ItemList* list) {
    return list ? static_cast<uint16_t>(list->Count()) : 0;
}

template <class ItemList> uint32_t Size(ItemList* list) {
    uint32_t size = 2;
    if (list)
        for (auto* item = list->First(); item; item = Next(item))
            size += item->ElementSize();
    return size;
}

// The count, then every member. A list longer than the 16-bit count can say is refused (kind 2)
// rather than sent with a count that disagrees with its members.
template <class ItemList> int Put(uint8_t*& position, ItemList* list, int32_t& kind) {
    if (list && list->Count() > 0xFFFF) {
        kind = FK_MEMORY;
        return 0;
    }
    wire::Put(position, Count(list));
    if (list)
        for (auto* item = list->First(); item; item = Next(item))
            if (!item->PutElement(position, kind))
                return 0;
    return 1;
}

} // namespace vrexdrv::members
