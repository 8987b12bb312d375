// The driver's simple element classes: each fixes its wire type number and default value on one of
// the value bases (the composites are in element_data.h and element_result.h).
//
// Threads: an element belongs to one message, used by one call under its connection's lock.
#pragma once

#include "driver/proto/element.h"
#include "odbcproto/ids.h"

namespace vrexdrv {

namespace ids = odbcproto;

// Enumerated option and code elements.
class AccessModeElement : public EnumeratedElementOf<ids::ELEM_ACCESS_MODE, 0> {};
class AutocommitModeElement : public EnumeratedElementOf<ids::ELEM_AUTOCOMMIT_MODE, 0> {};
class AccuracyElement : public EnumeratedElementOf<ids::ELEM_ACCURACY, 0> {};
class BookmarkUseOptionElement : public EnumeratedElementOf<ids::ELEM_BOOKMARK_USE_OPTION, 0> {};
class ConcurrencyOptionElement : public EnumeratedElementOf<ids::ELEM_CONCURRENCY_OPTION, 1> {};
class CursorTypeOptionElement : public EnumeratedElementOf<ids::ELEM_CURSOR_TYPE_OPTION, 0> {};
class FreeOptionElement : public EnumeratedElementOf<ids::ELEM_FREE_OPTION, 0> {};
class IndexTypeElement : public EnumeratedElementOf<ids::ELEM_INDEX_TYPE, 0> {};
class NoscanOptionElement : public EnumeratedElementOf<ids::ELEM_NOSCAN_OPTION, 0> {};
class NullabilityElement : public EnumeratedElementOf<ids::ELEM_NULLABILITY, 0> {};
class RetrieveDataOptionElement : public EnumeratedElementOf<ids::ELEM_RETRIEVE_DATA_OPTION, 0> {};
class ReturnCodeElement : public EnumeratedElementOf<ids::ELEM_RETURN_CODE, 0> {};
class SpecialColumnScopeElement : public EnumeratedElementOf<ids::ELEM_SPECIAL_COLUMN_SCOPE, 0> {};
class SpecialColumnTypeElement : public EnumeratedElementOf<ids::ELEM_SPECIAL_COLUMN_TYPE, 1> {};
class TransactionIsolationLevelElement
    : public EnumeratedElementOf<ids::ELEM_TRANSACTION_ISOLATION_LEVEL, 1> {};
class TransactionTypeElement : public EnumeratedElementOf<ids::ELEM_TRANSACTION_TYPE, 0> {};

// The SQL type code of a column, a parameter or a type-information request.
class SQLDataTypeElement : public EnumeratedElementOf<ids::ELEM_SQL_DATA_TYPE, 0> {
  public:
    // The name of an SQL type code for traces; "<unknown>" for any other code.
    static const char* ValueName(int32_t code);

  protected:
    const char* ValueText() const override { return ValueName(value); }
};

// The server's native error code: enumerated on the wire, traced as a number.
class ErrorCodeElement : public EnumeratedElementOf<ids::ELEM_ERROR_CODE, 0> {
  protected:
    void TraceValue(const char* op) const override;
};

// Integer elements.
class ColumnNumberElement : public ElementOf<ids::ELEM_COLUMN_NUMBER, SignedShortIntegerElement> {};
class LineNumber : public ElementOf<ids::ELEM_LINE_NUMBER, SignedShortIntegerElement> {};
class NumberOfParametersElement
    : public ElementOf<ids::ELEM_NUMBER_OF_PARAMETERS, SignedShortIntegerElement> {};
class ScaleElement : public ElementOf<ids::ELEM_SCALE, SignedShortIntegerElement> {};
class UpdatableElement : public ElementOf<ids::ELEM_UPDATABLE, BooleanElement> {};
class NumberOfRowsElement : public ElementOf<ids::ELEM_NUMBER_OF_ROWS, SignedLongIntegerElement> {};
class LengthElement : public ElementOf<ids::ELEM_LENGTH, UnsignedLongIntegerElement> {};
class MaxLengthElement : public ElementOf<ids::ELEM_MAX_LENGTH, UnsignedLongIntegerElement> {};
class MaxRowsElement : public ElementOf<ids::ELEM_MAX_ROWS, UnsignedLongIntegerElement> {};
class PrecisionElement : public ElementOf<ids::ELEM_PRECISION, UnsignedLongIntegerElement> {};
class RowNumberElement : public ElementOf<ids::ELEM_ROW_NUMBER, UnsignedLongIntegerElement> {};
class RowsetSizeElement : public ElementOf<ids::ELEM_ROWSET_SIZE, UnsignedLongIntegerElement> {};
class StatementId : public ElementOf<ids::ELEM_STATEMENT_ID, UnsignedLongIntegerElement> {};

class ColumnNumberVectorElement
    : public ElementOf<ids::ELEM_COLUMN_NUMBER_VECTOR, SignedShortIntegerVectorElement> {};

// Text elements.
class ColumnName : public ElementOf<ids::ELEM_COLUMN_NAME, MessageStringElement> {};
class CursorNameElement : public ElementOf<ids::ELEM_CURSOR_NAME, MessageStringElement> {};
class ErrorText : public ElementOf<ids::ELEM_ERROR_TEXT, MessageStringElement> {};
class FileName : public ElementOf<ids::ELEM_FILE_NAME, MessageStringElement> {};
class Sqlstate : public ElementOf<ids::ELEM_SQLSTATE, MessageStringElement> {};
class StatementElement : public ElementOf<ids::ELEM_STATEMENT, MessageStringElement> {};
class TableName : public ElementOf<ids::ELEM_TABLE_NAME, MessageStringElement> {};
class TableOwner : public ElementOf<ids::ELEM_TABLE_OWNER, MessageStringElement> {};
class TableQualifier : public ElementOf<ids::ELEM_TABLE_QUALIFIER, MessageStringElement> {};
class TableType : public ElementOf<ids::ELEM_TABLE_TYPE, MessageStringElement> {};
class UserName : public ElementOf<ids::ELEM_USER_NAME, MessageStringElement> {};
class VersionElement : public ElementOf<ids::ELEM_VERSION, MessageStringElement> {};
class DataSource : public ElementOf<ids::ELEM_DATA_SOURCE, MessageStringElement> {};
class PropName : public ElementOf<ids::ELEM_PROP_NAME, MessageStringElement> {};

// Texts that carry a password: never traced.
class SecretStringElement : public MessageStringElement {
  public:
    SecretStringElement() = default;
    // Wipes the text before it is freed.
    ~SecretStringElement() override;
    bool IsTraceable(int) const override { return false; }
};
class Password : public ElementOf<ids::ELEM_PASSWORD, SecretStringElement> {};
class PropValue : public ElementOf<ids::ELEM_PROP_VALUE, SecretStringElement> {};

} // namespace vrexdrv
