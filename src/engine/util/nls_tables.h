// The built-in 256-entry case and class tables of the two character sets.
//
// Threads: any thread; the tables are compile-time constants.
#pragma once

#include <array>

using ByteTable = std::array<unsigned char, 256>;

struct CharsetTables {
    const ByteTable& upshift;
    const ByteTable& downshift;
    const ByteTable& is;
};

const CharsetTables& nls_iso88591_tables();
const CharsetTables& nls_roman8_tables();
