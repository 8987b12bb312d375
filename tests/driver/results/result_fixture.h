// One result column loaded with literal received bytes, converted to a C type into a buffer
// pre-filled with 0xEE, for the conversion tables.
#pragma once

#include <sql.h>
#include <sqlext.h>

#include <memory>
#include <string>

#include "driver/results/result_column.h"
#include "support/bytes.h"

namespace results_test {

using vrex_test::Bytes;

struct Conversion {
    int outcome = -1;
    int32_t length = SQL_NO_TOTAL;
    Bytes buffer;

    // The buffer up to its first NUL.
    std::string Text() const;
};

class Loaded {
  public:
    // A column of sql_type described with length and precision, then SetData of value (held in an
    // exact-size heap copy, so a read past the value is caught by the sanitizer).
    Loaded(int32_t sql_type, const Bytes& value, uint32_t length = 0, uint32_t precision = 0);

    Conversion To(int32_t c_type, int32_t buffer_length = 64);
    vrexdrv::ResultColumn& column() { return *column_; }
    vrexdrv::LoadStatus status() const { return status_; }

  private:
    std::unique_ptr<uint8_t[]> bytes_;
    std::unique_ptr<vrexdrv::ResultColumn> column_;
    vrexdrv::LoadStatus status_ = vrexdrv::LoadStatus::BadValue;
};

std::unique_ptr<vrexdrv::ResultColumn> MakeColumn(int32_t sql_type, uint32_t length = 0,
                                                  uint32_t precision = 0);

// Received value builders (host byte order, as the server sends them to this client).
Bytes I8(int8_t v);
Bytes I16(int16_t v);
Bytes I32(int32_t v);
Bytes F32(float v);
Bytes F64(double v);
Bytes Text(std::string_view s); // with its NUL
Bytes Bigint(uint16_t w0, uint16_t w1, uint16_t w2, uint16_t w3, bool negative);
// sign, exponent and sixteen digits written as text, most significant first.
Bytes Decimal(bool negative, int8_t exponent, std::string_view digits16);
Bytes Date(int16_t y, uint16_t m, uint16_t d);
Bytes Time(uint16_t h, uint16_t m, uint16_t s);
Bytes Timestamp(int16_t y, uint16_t mo, uint16_t d, uint16_t h, uint16_t mi, uint16_t s, uint32_t fraction);

} // namespace results_test
