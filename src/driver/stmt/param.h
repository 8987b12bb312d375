// Parameter: one bound statement parameter. It remembers what the application gave
// SQLBindParameter and, at each execution, reads the application's buffer (or the data supplied at
// execution) and converts the value from its C type into the wire value of its SQL type, in the
// native lengths the connection learnt at login. Conversion failures post exactly one diagnostic
// on the target queue and send nothing.
//
// Threads: a parameter belongs to its statement and is used under the connection's call lock.
#pragma once

#include <sql.h>
#include <sqlext.h>

#include <cstdint>
#include <memory>
#include <string_view>

#include "driver/base/list.h"
#include "driver/handles/error_data.h"

namespace vrexdrv {

// Positions of the thirteen native value lengths of a login reply.
enum NativeLengthIndex : int {
    NL_BIGINT,
    NL_BIT,
    NL_DATE,
    NL_DECIMAL,
    NL_DOUBLE,
    NL_FLOAT,
    NL_INTEGER,
    NL_NUMERIC,
    NL_REAL,
    NL_SMALLINT,
    NL_TIME,
    NL_TIMESTAMP,
    NL_TINYINT,
    NL_COUNT
};
using NativeLengths = int16_t[NL_COUNT];

// The SQL type a parameter bound with sql_type carries: NUMERIC, DECIMAL, REAL and BIGINT travel
// as DOUBLE, the types the server takes are kept, and every other type (binary, wide characters,
// GUID, intervals) answers 0 (SQL_UNKNOWN_TYPE): refused at bind.
int32_t MapParameterSqlType(int32_t sql_type);

// True when every character is one of 0 to 9 (so for the empty text too).
bool IsDigitString(std::string_view text);

class Parameter : public ListElement {
  public:
    // Flag bits.
    static constexpr uint32_t kNullValue = 1;  // the wire value is NULL
    static constexpr uint32_t kOwnsBuffer = 2; // value points at a buffer the parameter owns

    Parameter(int32_t c_type, void* value, SQLLEN* indicator, uint16_t number, uint32_t column_size,
              int32_t parameter_type, int16_t decimal_digits, int32_t sql_type, int32_t buffer_length);
    ~Parameter() override;

    // A later bind of the same number: drops the wire value and any data supplied at execution,
    // then takes the new arguments (sql_type already mapped).
    void Rebind(int32_t c_type, void* value, SQLLEN* indicator, uint16_t number, uint32_t column_size,
                int32_t parameter_type, int16_t decimal_digits, int32_t sql_type, int32_t buffer_length);

    // Converts the current value into the wire value. SQL_SUCCESS, or SQL_ERROR with one
    // diagnostic posted on diag. Depends only on its arguments and the parameter.
    SQLRETURN Convert(DiagQueue& diag, const NativeLengths& native_lengths);

    // Replaces the wire value by n bytes (contents unset); the flag NULL stays set. 1, or 0 with
    // HY001 posted (the wire value is then null, length 0, NULL set).
    int AllocValue(DiagQueue& diag, uint32_t n);
    // The wire value becomes a copy of n bytes. 1, or 0 with HY001 posted.
    int SetBinaryValue(DiagQueue& diag, uint32_t n, const void* bytes);
    // The wire value becomes n characters and a NUL. 1, or 0 with HY001 posted.
    int SetStringValue(DiagQueue& diag, uint32_t n, const char* characters);

    // Drops data supplied at execution and points the value at pointer (null: the value is NULL).
    void ResetData(void* pointer);
    // Appends data supplied at execution (length SQL_NTS: up to the terminator). 1; 0 when the
    // buffer cannot be grown; -1 for a negative length other than SQL_NTS.
    int AppendData(const void* bytes, SQLLEN length);
    // Data at execution of a fixed-size value: copies FixedDataSize() bytes into a buffer the
    // parameter owns, replacing data supplied before, so the application may reuse its buffer at
    // once. 1, or 0 when the buffer cannot be allocated.
    int CopyFixedData(const void* bytes);
    // True when data supplied at execution is collected piece by piece (character and binary C
    // types, and the default C type with a character SQL type); false for fixed-size values.
    bool AppendsData() const;
    // The length a long parameter (LONGVARCHAR, collected piece by piece) announced with
    // SQL_LEN_DATA_AT_EXEC(n): the most bytes it may be sent, as the driver's "Y" for
    // SQL_NEED_LONG_DATA_LEN asks. -1 for every other parameter: there the announced length is
    // ignored and the value is the bytes sent.
    int64_t AnnouncedLongLength() const;
    // True when more bytes were collected than AnnouncedLongLength allows.
    bool ExceedsAnnouncedLength() const;
    // The size in bytes of a fixed-size value of this parameter's C type (for the default C type,
    // the width of the SQL type's layout); 0 for the types whose length comes from the indicator.
    uint32_t FixedDataSize() const;

    // Indicator states read at execution.
    bool IsIgnored() const { return indicator && *indicator == SQL_IGNORE; }
    bool NeedsDataAtExec() const {
        return indicator && (*indicator == SQL_DATA_AT_EXEC || *indicator <= SQL_LEN_DATA_AT_EXEC_OFFSET);
    }
    bool IsNull() const { return (flags & kNullValue) != 0; }

    int32_t c_type;
    std::unique_ptr<uint8_t[]> wire_value;
    uint32_t wire_length = 0;
    void* value; // where this execution reads the value: the bound buffer or data supplied at execution
    SQLLEN* indicator;
    void* bound_value; // the application's bound buffer (a data-at-execution parameter's token)
    uint16_t number;
    uint32_t column_size;
    int32_t parameter_type;
    int16_t decimal_digits;
    int32_t sql_type;
    // The buffer length of the bind; once data is supplied at execution, the bytes collected.
    int32_t buffer_length;
    uint32_t flags = kNullValue;

  private:
    void DropOwned();
    void SetNullValue();

    std::unique_ptr<uint8_t[]> owned_;
};

class ParameterList : public TypedList<Parameter> {};

} // namespace vrexdrv
