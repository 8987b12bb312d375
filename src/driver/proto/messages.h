// The driver's message classes: each fixes its number, its element lists (request header, request
// body, reply body; the reply header is always one ReturnCodeElement) and whether its reply begins
// with a result description. Callers reach the elements by position in the lists, in this order.
//
// Threads: a message belongs to one call on one thread.
#pragma once

#include "driver/handles/error_data.h"
#include "driver/proto/element_classes.h"
#include "driver/proto/element_data.h"
#include "driver/proto/element_result.h"
#include "driver/proto/message.h"
#include "odbcproto/ids.h"

namespace vrexdrv {

// Carries a list of element classes as one type and holds no data. A template cannot tell where
// one pack ends and the next begins, so MessageOf takes its three lists wrapped in this.
template <class... E> struct Elements {};

// Declared without a body: only the form below, with an Elements type in each of the three list
// places, can be instantiated, so a list passed unwrapped fails to compile.
template <int Number, bool ResultSet, class Header, class Body, class Reply> class MessageOf;

// Unwraps the three lists into the packs H, B and R, from which the constructor builds the
// elements.
template <int Number, bool ResultSet, class... H, class... B, class... R>
class MessageOf<Number, ResultSet, Elements<H...>, Elements<B...>, Elements<R...>>
    : public SqlAbstractMessage {
  public:
    // Each fold over the comma operator runs left to right, so an element's place in its Elements
    // list becomes its position in the List; an empty pack adds nothing. For ConnectMessage the
    // request header gets DataSource at 0, UserName at 1 and Password at 2. At casts without
    // checking, so reordering a list means changing each position that reads it.
    MessageOf() {
        (Add<H>(requestHeader), ...);
        (Add<B>(requestBody), ...);
        // Added here and not named in the class lists, so a Reply list describes the reply body
        // alone.
        Add<ReturnCodeElement>(replyHeader);
        (Add<R>(replyBody), ...);
    }
    int MessageType() const override { return Number; }
    bool HasResultSet() const override { return ResultSet; }
};

// Shorthands for the lists that recur.
using Id = Elements<StatementId>;
using None = Elements<>;
using Described = Elements<ResultSetDescription>;
using TableIds = Elements<TableQualifier, TableOwner, TableName>;

namespace ids = odbcproto;

// The one request here whose StatementId is in the reply: its request header is empty, and the id
// is read at position 0 of the reply body.
class AllocStmtMessage : public MessageOf<ids::MSG_ALLOC_STMT, false, None, None, Elements<StatementId>> {};
// The table elements are written out because Elements<TableIds, ColumnName> would hold the list
// type itself as one element instead of its three members.
class ODBCColumnsMessage
    : public MessageOf<ids::MSG_COLUMNS, true, Id,
                       Elements<TableQualifier, TableOwner, TableName, ColumnName>, Described> {};

// SetLogin relies on the order of the request header and casts positions 0, 1 and 2 to these
// classes.
class ConnectMessage : public MessageOf<ids::MSG_CONNECT, false, Elements<DataSource, UserName, Password>,
                                        None, Elements<VersionElement, NativeLengthValuesElement>> {
  public:
    // The password travels in the request header.
    bool IsTraceable() const override { return false; }
    // Sets the three request texts (trailing blanks dropped); 1, or 0 when one cannot be allocated.
    int SetLogin(const char* data_source, const char* user, const char* password);
};

class DisconnectMessage : public MessageOf<ids::MSG_DISCONNECT, false, None, None, None> {};

// AddToErrorList reads the reply body by position, 0 to 4 in this order; an element inserted
// before the last one would shift the casts there.
class ErrorMessage : public MessageOf<ids::MSG_ERROR, false, Id, None,
                                      Elements<Sqlstate, ErrorCodeElement, ErrorText, FileName, LineNumber>> {
  public:
    // Turns the reply into one server record and queues it; 1, or 0 when the record cannot be made
    // (nothing is queued then).
    int AddToErrorList(DiagQueue& queue);
};

// The statement text is at body position 0 and its parameters at 1. Text and description share one
// exchange here, where PrepareMessage and ExecuteMessage split the work.
class ExecDirectMessage : public MessageOf<ids::MSG_EXEC_DIRECT, true, Id,
                                           Elements<StatementElement, ParameterDataSet>, Described> {};
// The reply has no description: for a prepared statement it comes in the reply to PrepareMessage.
class ExecuteMessage : public MessageOf<ids::MSG_EXECUTE, false, Id, Elements<ParameterDataSet>, None> {};
class FetchMessage : public MessageOf<ids::MSG_FETCH, false, Id, Elements<ColumnNumberVectorElement>,
                                      Elements<FetchDataSet>> {};
// The same three classes appear twice, so only the position tells the two tables apart: 0 to 2
// name the first table, 3 to 5 the second.
class ForeignKeysMessage
    : public MessageOf<ids::MSG_FOREIGN_KEYS, true, Id,
                       Elements<TableQualifier, TableOwner, TableName, TableQualifier, TableOwner, TableName>,
                       Described> {};
class FreeStmtMessage : public MessageOf<ids::MSG_FREE_STMT, false, Id, Elements<FreeOptionElement>, None> {};
class GetCursorNameMessage
    : public MessageOf<ids::MSG_GET_CURSOR_NAME, false, Id, None, Elements<CursorNameElement>> {};
class GetDataMessage
    : public MessageOf<ids::MSG_GET_DATA, false, Id, Elements<ColumnNumberElement>, Elements<FetchData>> {};
class GetRowNumberMessage
    : public MessageOf<ids::MSG_GET_ROW_NUMBER, false, Id, None, Elements<RowNumberElement>> {};
class GetTypeInfoMessage
    : public MessageOf<ids::MSG_GET_TYPE_INFO, true, Id, Elements<SQLDataTypeElement>, Described> {};
class PrepareMessage : public MessageOf<ids::MSG_PREPARE, true, Id, Elements<StatementElement>, Described> {};
class PrimaryKeysMessage : public MessageOf<ids::MSG_PRIMARY_KEYS, true, Id, TableIds, Described> {};
class RowCountMessage : public MessageOf<ids::MSG_ROW_COUNT, false, Id, None, Elements<NumberOfRowsElement>> {
};
// The mode itself sits in the request header, where other messages have their StatementId, so
// SetStatementId finds none to fill and the request names no statement.
class SetAccessModeMessage
    : public MessageOf<ids::MSG_SET_ACCESS_MODE, false, Elements<AccessModeElement>, None, None> {};
class SetAutocommitMessage
    : public MessageOf<ids::MSG_SET_AUTOCOMMIT, false, Elements<AutocommitModeElement>, None, None> {};
class SetCursorConcurrencyMessage
    : public MessageOf<ids::MSG_SET_CURSOR_CONCURRENCY, false, Id, Elements<ConcurrencyOptionElement>, None> {
};
class SetCursorNameMessage
    : public MessageOf<ids::MSG_SET_CURSOR_NAME, false, Id, Elements<CursorNameElement>, None> {};
class SetCursorTypeMessage
    : public MessageOf<ids::MSG_SET_CURSOR_TYPE, false, Id, Elements<CursorTypeOptionElement>, None> {};
class SetMaxLengthMessage
    : public MessageOf<ids::MSG_SET_MAX_LENGTH, false, Id, Elements<MaxLengthElement>, None> {};
class SetMaxRowsMessage : public MessageOf<ids::MSG_SET_MAX_ROWS, false, Id, Elements<MaxRowsElement>, None> {
};
class SetNoscanOptionMessage
    : public MessageOf<ids::MSG_SET_NOSCAN_OPTION, false, Id, Elements<NoscanOptionElement>, None> {};
class SetRetrieveDataMessage
    : public MessageOf<ids::MSG_SET_RETRIEVE_DATA, false, Id, Elements<RetrieveDataOptionElement>, None> {};
class SetRowsetSizeMessage
    : public MessageOf<ids::MSG_SET_ROWSET_SIZE, false, Id, Elements<RowsetSizeElement>, None> {};
// As with the access mode, the level is header element 0 and no statement is named.
class SetTransactionIsolationMessage
    : public MessageOf<ids::MSG_SET_TRANSACTION_ISOLATION, false, Elements<TransactionIsolationLevelElement>,
                       None, None> {};
class SetUseBookmarksMessage
    : public MessageOf<ids::MSG_SET_USE_BOOKMARKS, false, Id, Elements<BookmarkUseOptionElement>, None> {};
// The column type comes first, so the table names are at positions 1 to 3 here, not 0 to 2 as in
// the other catalog requests; scope and nullability follow at 4 and 5.
class SpecialColumnsMessage
    : public MessageOf<ids::MSG_SPECIAL_COLUMNS, true, Id,
                       Elements<SpecialColumnTypeElement, TableQualifier, TableOwner, TableName,
                                SpecialColumnScopeElement, NullabilityElement>,
                       Described> {};
// Index type and accuracy follow the three names, at positions 3 and 4.
class StatisticsMessage
    : public MessageOf<ids::MSG_STATISTICS, true, Id,
                       Elements<TableQualifier, TableOwner, TableName, IndexTypeElement, AccuracyElement>,
                       Described> {};
class TablePrivilegesMessage : public MessageOf<ids::MSG_TABLE_PRIVILEGES, true, Id, TableIds, Described> {};
class TablesMessage
    : public MessageOf<ids::MSG_TABLES, true, Id, Elements<TableQualifier, TableOwner, TableName, TableType>,
                       Described> {};
// The transaction type is header element 0; the request carries neither a statement id nor a body.
class TransactMessage
    : public MessageOf<ids::MSG_TRANSACT, false, Elements<TransactionTypeElement>, None, None> {};

class GetPropMessage
    : public MessageOf<ids::MSG_GET_PROP, false, Id, Elements<PropName>, Elements<PropValue>> {};
class SetPropMessage : public MessageOf<ids::MSG_SET_PROP, false, Id, Elements<PropName, PropValue>, None> {
  public:
    // The request body carries a property's value, which is kept out of the trace and the hex
    // dump.
    bool IsTraceable() const override { return false; }
};

// Unlike FetchMessage it sends no column numbers: the statement id is the whole request.
class BulkFetchMessage : public MessageOf<ids::MSG_BULK_FETCH, false, Id, None, Elements<FetchDataBulk>> {};

} // namespace vrexdrv
