// The table of the statement attributes that a statement and a connection (as the default for its
// later statements) both answer: how each value is taken, where it is kept, the message that
// carries it to the server and the refusals of setting and reading it. Attributes a statement
// alone answers (the row number, the parameter set size, the rows-fetched pointer and the
// descriptors) are the statement's own cases.
//
// Threads: constant data; any thread.
#pragma once

#include <sql.h>
#include <sqlext.h>

#include <cstdint>

#include "driver/base/diag_table.h"
#include "driver/options/option_send.h"
#include "driver/options/statement_options.h"

namespace vrexdrv {

// How a 64-bit attribute value becomes the 32-bit value kept.
enum class TakeAs : uint8_t {
    Clamped, // values above 4294967295 become 4294967295
    Low32,   // cut to the low 32 bits
};

uint32_t TakeValue(TakeAs take, SQLULEN value);

struct StatementAttrRecord {
    int32_t attribute;
    uint32_t StatementOptions::*field; // null: nothing is kept
    TakeAs take;
    OptionSender send; // null: never sent
    Diag set_refusal;  // Diag::Count: setting succeeds
    Diag read_refusal; // Diag::Count: reading writes the kept value, or 0 when none is kept
};

// The record of attribute, or null for one outside the table.
const StatementAttrRecord* FindStatementAttr(int32_t attribute);

// The highest attribute number a connection takes as a statement default.
constexpr int32_t kLastStatementDefault = SQL_ATTR_USE_BOOKMARKS;

} // namespace vrexdrv
