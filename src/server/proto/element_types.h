// The concrete simple elements: each is its family with its type id (and the value names of the
// enumerated ones); Password and PropValue never trace. The composite elements live in
// element_data.h, element_sets.h and element_result.h.
//
// Threads: as element.h: one session per process, one thread.
#pragma once

#include "odbcproto/ids.h"
#include "odbcproto/values.h"
#include "server/proto/element.h"

#include <concepts>

// Binds an element id to a value family at compile time, adding no data of its own. Message
// classes create these elements by type through Add, which appends them to an AbstractElementList.
// From then on sizing, decoding and encoding go through the base's virtual calls and land in the
// family's code. The derived classes therefore differ only in their id, and in two cases in
// IsTraceable. Code that holds the concrete class reads kType; code that walks a list asks
// ElementType.
template <int Id, class Family> class ElementOf : public Family {
  public:
    // Usable without an object and in constant expressions, where the virtual ElementType cannot
    // serve.
    static constexpr int kType = Id;
    // Answers from the same template argument as kType, so the two cannot disagree. The override
    // also makes a Family without a virtual ElementType fail to compile.
    int ElementType() const override { return Id; }
    // The trace name of an enumerated value ("<unknown>" for a value without one).
    static const char* ValueName(int value) requires std::derived_from<Family, EnumeratedElement> {
        return odbcproto::ValueName(Id, value);
    }
};

// Enumerated elements.
class AccessModeElement final : public ElementOf<odbcproto::ELEM_ACCESS_MODE, EnumeratedElement> {};
class AutocommitModeElement final : public ElementOf<odbcproto::ELEM_AUTOCOMMIT_MODE, EnumeratedElement> {};
// Sent last in a StatisticsMessage request, behind the index type.
class AccuracyElement final : public ElementOf<odbcproto::ELEM_ACCURACY, EnumeratedElement> {};
class BookmarkUseOptionElement final
    : public ElementOf<odbcproto::ELEM_BOOKMARK_USE_OPTION, EnumeratedElement> {};
class ConcurrencyValueElement final
    : public ElementOf<odbcproto::ELEM_CONCURRENCY_OPTION, EnumeratedElement> {};
class CursorTypeOptionElement final
    : public ElementOf<odbcproto::ELEM_CURSOR_TYPE_OPTION, EnumeratedElement> {};
class ErrorCodeElement final : public ElementOf<odbcproto::ELEM_ERROR_CODE, EnumeratedElement> {};
class FreeOptionElement final : public ElementOf<odbcproto::ELEM_FREE_OPTION, EnumeratedElement> {};
class IndexTypeElement final : public ElementOf<odbcproto::ELEM_INDEX_TYPE, EnumeratedElement> {};
class NoscanOptionElement final : public ElementOf<odbcproto::ELEM_NOSCAN_OPTION, EnumeratedElement> {};
// In a SpecialColumnsMessage request this comes last, directly behind the scope.
class NullabilityElement final : public ElementOf<odbcproto::ELEM_NULLABILITY, EnumeratedElement> {};
class RetrieveDataOptionElement final
    : public ElementOf<odbcproto::ELEM_RETRIEVE_DATA_OPTION, EnumeratedElement> {};
// The constructor of every message puts one of these in replyStatus, so it leads each encoded
// reply. SetReturnCode and ReturnCode work on its value as an int16_t.
class ReturnCodeElement final : public ElementOf<odbcproto::ELEM_RETURN_CODE, EnumeratedElement> {};
class SpecialColumnScopeElement final
    : public ElementOf<odbcproto::ELEM_SPECIAL_COLUMN_SCOPE, EnumeratedElement> {};
class SpecialColumnTypeElement final
    : public ElementOf<odbcproto::ELEM_SPECIAL_COLUMN_TYPE, EnumeratedElement> {};
// GetTypeInfoMessage carries this as its whole request body.
class TypeElement final : public ElementOf<odbcproto::ELEM_SQL_DATA_TYPE, EnumeratedElement> {};
class TransactionIsolationLevelElement final
    : public ElementOf<odbcproto::ELEM_TRANSACTION_ISOLATION_LEVEL, EnumeratedElement> {};
class TransactionTypeElement final : public ElementOf<odbcproto::ELEM_TRANSACTION_TYPE, EnumeratedElement> {};

// Boolean, 16-bit and 32-bit elements.
class UpdatableElement final : public ElementOf<odbcproto::ELEM_UPDATABLE, BooleanElement> {};
// The signed 16-bit family limits a column number to 32767.
class ColumnNumberElement final : public ElementOf<odbcproto::ELEM_COLUMN_NUMBER, SignedShortIntegerElement> {
};
class LineNumber final : public ElementOf<odbcproto::ELEM_LINE_NUMBER, SignedShortIntegerElement> {};
class NumberOfParametersElement final
    : public ElementOf<odbcproto::ELEM_NUMBER_OF_PARAMETERS, SignedShortIntegerElement> {};
class ScaleElement final : public ElementOf<odbcproto::ELEM_SCALE, SignedShortIntegerElement> {};
// Signed, unlike the row elements below, so a negative count such as ODBC's -1 for an unavailable
// row count can be represented.
class NumberOfRowsElement final : public ElementOf<odbcproto::ELEM_NUMBER_OF_ROWS, SignedLongIntegerElement> {
};
// Being unsigned, this has no negative marks: a -1 converted to 32 unsigned bits becomes
// 4294967295.
class LengthElement final : public ElementOf<odbcproto::ELEM_LENGTH, UnsignedLongIntegerElement> {};
class MaxLengthElement final : public ElementOf<odbcproto::ELEM_MAX_LENGTH, UnsignedLongIntegerElement> {};
class MaxRowsElement final : public ElementOf<odbcproto::ELEM_MAX_ROWS, UnsignedLongIntegerElement> {};
class PrecisionElement final : public ElementOf<odbcproto::ELEM_PRECISION, UnsignedLongIntegerElement> {};
class RowNumberElement final : public ElementOf<odbcproto::ELEM_ROW_NUMBER, UnsignedLongIntegerElement> {};
class RowsetSizeElement final : public ElementOf<odbcproto::ELEM_ROWSET_SIZE, UnsignedLongIntegerElement> {};
// The catalog messages put this in the request head, so it is decoded before any body element.
class StatementId final : public ElementOf<odbcproto::ELEM_STATEMENT_ID, UnsignedLongIntegerElement> {};

// String elements.
class ColumnName final : public ElementOf<odbcproto::ELEM_COLUMN_NAME, MessageStringElement> {};
class CursorNameElement final : public ElementOf<odbcproto::ELEM_CURSOR_NAME, MessageStringElement> {};
class ErrorText final : public ElementOf<odbcproto::ELEM_ERROR_TEXT, MessageStringElement> {};
class FileName final : public ElementOf<odbcproto::ELEM_FILE_NAME, MessageStringElement> {};
// Hiding the value here is separate from the hex dump of the frame. ReadRequestFrame asks the
// message, not its elements, whether the body may be dumped, so a message class that holds this
// element must return false from its own IsTraceable too.
class Password final : public ElementOf<odbcproto::ELEM_PASSWORD, MessageStringElement> {
  public:
    bool IsTraceable() const override { return false; }
};
class Sqlstate final : public ElementOf<odbcproto::ELEM_SQLSTATE, MessageStringElement> {};
class StatementElement final : public ElementOf<odbcproto::ELEM_STATEMENT, MessageStringElement> {};
class TableName final : public ElementOf<odbcproto::ELEM_TABLE_NAME, MessageStringElement> {};
class TableOwner final : public ElementOf<odbcproto::ELEM_TABLE_OWNER, MessageStringElement> {};
// ForeignKeysMessage holds two of these with the same id; only their place in the list tells the
// primary key side from the foreign key side.
class TableQualifier final : public ElementOf<odbcproto::ELEM_TABLE_QUALIFIER, MessageStringElement> {};
// A string, not an enumerated value, and the last body element of TablesMessage.
class TableType final : public ElementOf<odbcproto::ELEM_TABLE_TYPE, MessageStringElement> {};
class UserName final : public ElementOf<odbcproto::ELEM_USER_NAME, MessageStringElement> {};
class VersionElement final : public ElementOf<odbcproto::ELEM_VERSION, MessageStringElement> {};
class DataSource final : public ElementOf<odbcproto::ELEM_DATA_SOURCE, MessageStringElement> {};
class PropName final : public ElementOf<odbcproto::ELEM_PROP_NAME, MessageStringElement> {};
// A property value can carry a database password.
class PropValue final : public ElementOf<odbcproto::ELEM_PROP_VALUE, MessageStringElement> {
  public:
    bool IsTraceable() const override { return false; }
};

// Vector element.
class ColumnNumberVectorElement final
    : public ElementOf<odbcproto::ELEM_COLUMN_NUMBER_VECTOR, SignedShortIntegerVectorElement> {};
