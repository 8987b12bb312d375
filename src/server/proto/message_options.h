// The statement option messages: a statement id and one option value. Id 0 sets the session's
// default and the option of every statement of the session; another id sets that statement's
// option only. The eight messages differ only in their id, element and option, so they share one
// template (and one handler in the session).
//
// Threads: as message.h.
#pragma once

#include <cstdint>

#include "server/proto/message.h"

enum class StatementOption {
    Concurrency,
    CursorType,
    MaxLength,
    MaxRows,
    Noscan,
    RetrieveData,
    RowsetSize,
    BookmarkUse
};

template <int Id, class Elem, StatementOption Option> class StatementOptionMessage : public MessageOf<Id> {
  public:
    StatementId* const statementId = this->template Head<StatementId>();
    Elem* const value = this->template Body<Elem>();
};

class SetCursorConcurrencyMessage final
    : public StatementOptionMessage<odbcproto::MSG_SET_CURSOR_CONCURRENCY, ConcurrencyValueElement,
                                    StatementOption::Concurrency> {};
class SetCursorTypeMessage final
    : public StatementOptionMessage<odbcproto::MSG_SET_CURSOR_TYPE, CursorTypeOptionElement,
                                    StatementOption::CursorType> {};
class SetMaxLengthMessage final
    : public StatementOptionMessage<odbcproto::MSG_SET_MAX_LENGTH, MaxLengthElement,
                                    StatementOption::MaxLength> {};
class SetMaxRowsMessage final
    : public StatementOptionMessage<odbcproto::MSG_SET_MAX_ROWS, MaxRowsElement, StatementOption::MaxRows> {};
class SetNoscanOptionMessage final
    : public StatementOptionMessage<odbcproto::MSG_SET_NOSCAN_OPTION, NoscanOptionElement,
                                    StatementOption::Noscan> {};
class SetRetrieveDataMessage final
    : public StatementOptionMessage<odbcproto::MSG_SET_RETRIEVE_DATA, RetrieveDataOptionElement,
                                    StatementOption::RetrieveData> {};
class SetRowsetSizeMessage final
    : public StatementOptionMessage<odbcproto::MSG_SET_ROWSET_SIZE, RowsetSizeElement,
                                    StatementOption::RowsetSize> {};
class SetUseBookmarksMessage final
    : public StatementOptionMessage<odbcproto::MSG_SET_USE_BOOKMARKS, BookmarkUseOptionElement,
                                    StatementOption::BookmarkUse> {};
