// Record values as text and back, for the example programs: an element shown by its item's type
// (characters quoted, numbers with their item's decimals, packed and zoned decimals, reals, other
// bytes in hexadecimal), a record as one line of ITEM=value pairs, and an element set from text
// before a write.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "set_layout.h"

namespace example {

// One element of the item at p.
std::string element_text(const Item& item, const uint8_t* p);

// "#recno  ITEM=value  ..." over the named items (every item when names is empty), array
// elements separated by ",". rec holds the record from its first item on; only the bytes up to
// the end of the last item shown are read, so a scan entry that selects the leading items can be
// shown the same way.
std::string record_line(const SetLayout& layout, uint32_t recno, const uint8_t* rec,
                        const std::vector<std::string>& names = {});

// Stores text as the first element of the named item in rec (the set's record length): X and U
// blank-padded (U upper-cased), I, J and K whole numbers, P and Z decimals with the item's
// scale ("68.00"). False when the item is missing, its type is not one of these or the value
// does not fit.
bool set_element(const SetLayout& layout, uint8_t* rec, const std::string& item, const std::string& text);

} // namespace example
