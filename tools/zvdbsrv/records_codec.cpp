// zvdbsrv record bytes on the wire (see records_codec.h).
#include "zvdbsrv/records_codec.h"

#include <algorithm>

void zv_record_convert(const ZvSchema& schema, int set, uint8_t* rec, uint32_t byte_order) {
    if (byte_order != 4321)
        return; // the store's own order
    for (int item : schema.sets[set].items) {
        const ZvItem& it = schema.items[item];
        const bool number = it.type == 'E' || it.type == 'I' || it.type == 'K';
        for (int e = 0; e < it.count; ++e, rec += it.size)
            if (number)
                std::reverse(rec, rec + it.size);
    }
}
