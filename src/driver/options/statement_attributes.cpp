// The statement attribute table, in attribute order.
#include "driver/options/statement_attributes.h"

namespace vrexdrv {

namespace {

using S = StatementOptions;
// Used in both refusal columns, where it means the call goes ahead.
constexpr Diag kNone = Diag::Count;

// FindStatementAttr uses the attribute number as the index, so a new row goes at the position
// equal to its number. A row with a null field and no set refusal, such as SQL_ATTR_ASYNC_ENABLE,
// accepts a value and drops it, and reads back as 0. The two refusals are independent:
// SQL_ATTR_ROW_BIND_TYPE can be set but not read.
constexpr StatementAttrRecord kStatementAttrs[] = {
    {SQL_ATTR_QUERY_TIMEOUT, &S::query_timeout, TakeAs::Clamped, nullptr, kNone, kNone},
    {SQL_ATTR_MAX_ROWS, &S::max_rows, TakeAs::Clamped, SendOption<SetMaxRowsMessage, MaxRowsElement>, kNone,
     kNone},
    {SQL_ATTR_NOSCAN, &S::noscan, TakeAs::Low32, SendOption<SetNoscanOptionMessage, NoscanOptionElement>,
     kNone, kNone},
    {SQL_ATTR_MAX_LENGTH, &S::max_length, TakeAs::Clamped, SendOption<SetMaxLengthMessage, MaxLengthElement>,
     kNone, kNone},
    {SQL_ATTR_ASYNC_ENABLE, nullptr, TakeAs::Low32, nullptr, kNone, kNone},
    {SQL_ATTR_ROW_BIND_TYPE, nullptr, TakeAs::Low32, nullptr, kNone, Diag::ExtendedFetchNotSupported},
    {SQL_ATTR_CURSOR_TYPE, &S::cursor_type, TakeAs::Low32,
     SendOption<SetCursorTypeMessage, CursorTypeOptionElement>, kNone, kNone},
    {SQL_ATTR_CONCURRENCY, &S::concurrency, TakeAs::Low32,
     SendOption<SetCursorConcurrencyMessage, ConcurrencyOptionElement>, kNone, kNone},
    {SQL_ATTR_KEYSET_SIZE, nullptr, TakeAs::Low32, nullptr, Diag::KeysetNotSupported,
     Diag::KeysetNotSupported},
    {SQL_ROWSET_SIZE, &S::rowset_size, TakeAs::Clamped, SendOption<SetRowsetSizeMessage, RowsetSizeElement>,
     kNone, kNone},
    {SQL_ATTR_SIMULATE_CURSOR, nullptr, TakeAs::Low32, nullptr, Diag::SimulatedCursorsNotUsed,
     Diag::SimulatedCursorsNotUsed},
    {SQL_ATTR_RETRIEVE_DATA, &S::retrieve_data, TakeAs::Low32,
     SendOption<SetRetrieveDataMessage, RetrieveDataOptionElement>, kNone, kNone},
    {SQL_ATTR_USE_BOOKMARKS, &S::use_bookmarks, TakeAs::Low32,
     SendOption<SetUseBookmarksMessage, BookmarkUseOptionElement>, kNone, kNone},
    {SQL_GET_BOOKMARK, nullptr, TakeAs::Low32, nullptr, Diag::StatementOptionNotSupported,
     Diag::BookmarksNotSupported},
};

// Runs at compile time, so a row that is missing, doubled or out of order stops the build instead
// of answering for another attribute.
constexpr bool numbered_by_position() {
    for (int32_t i = 0; i < static_cast<int32_t>(sizeof kStatementAttrs / sizeof kStatementAttrs[0]); ++i)
        if (kStatementAttrs[i].attribute != i)
            return false;
    return true;
}
static_assert(numbered_by_position(), "one row per attribute number, from 0");

} // namespace

// With the value 0x100000005, Clamped gives 4294967295, so a huge limit stays huge, while Low32
// gives 5.
uint32_t TakeValue(TakeAs take, SQLULEN value) {
    if (take == TakeAs::Clamped && value > 0xFFFFFFFFu)
        return 0xFFFFFFFFu;
    return static_cast<uint32_t>(value);
}

// The 14 rows cover attributes 0 to 13, so 14 or -1 gives null. The sign is tested before the
// number is used as an index.
const StatementAttrRecord* FindStatementAttr(int32_t attribute) {
    constexpr int32_t n = sizeof kStatementAttrs / sizeof kStatementAttrs[0];
    return attribute >= 0 && attribute < n ? &kStatementAttrs[attribute] : nullptr;
}

} // namespace vrexdrv
