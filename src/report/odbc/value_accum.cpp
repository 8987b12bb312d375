// The aggregate accumulator: counts, sums by type, byte-wise text and field-wise date minima and
// maxima, averages.

#include "report/odbc/value_accum.h"

#include <climits>
#include <cstring>

#include "report/odbc/value_types.h"
#include "report/util/panic.h"

namespace rpt {
namespace {

template <typename T> int compare(T a, T b) {
    return a < b ? -1 : (b < a ? 1 : 0);
}

// Texts byte by byte as unsigned values; at the end of either, the longer is larger.
int compare_text(const void* a, const void* b, int size) {
    const auto* x = static_cast<const unsigned char*>(a);
    const auto* y = static_cast<const unsigned char*>(b);
    size_t n = static_cast<size_t>(size);
    size_t lx = strnlen(reinterpret_cast<const char*>(x), n);
    size_t ly = strnlen(reinterpret_cast<const char*>(y), n);
    int c = std::memcmp(x, y, lx < ly ? lx : ly);
    return c != 0 ? (c < 0 ? -1 : 1) : compare(lx, ly);
}

// Dates, times and timestamps by their fields down to the second, which orders them as their
// seconds do without a calendar conversion that could fail.
int compare_date_time(int type, const void* a, const void* b) {
    if (is_time_type(type)) {
        auto x = read_as<TIME_STRUCT>(a), y = read_as<TIME_STRUCT>(b);
        long sx = x.hour * 3600L + x.minute * 60L + x.second, sy = y.hour * 3600L + y.minute * 60L + y.second;
        return compare(sx, sy);
    }
    TIMESTAMP_STRUCT x = {}, y = {};
    std::memcpy(&x, a, is_date_type(type) ? sizeof(DATE_STRUCT) : sizeof x);
    std::memcpy(&y, b, is_date_type(type) ? sizeof(DATE_STRUCT) : sizeof y);
    const long fx[] = {x.year, x.month, x.day, x.hour, x.minute, x.second};
    const long fy[] = {y.year, y.month, y.day, y.hour, y.minute, y.second};
    for (int i = 0; i < 6; ++i)
        if (int c = compare(fx[i], fy[i]); c != 0)
            return c;
    return 0;
}

} // namespace

const char* calc_function_name(int function) {
    static constexpr const char* kNames[] = {"COUNT", "SUM", "AVG", "MIN", "MAX"};
    if (function < CALC_COUNT || function > CALC_MAX)
        panic("unknown calculate function", __FILE__, __LINE__);
    return kNames[function - 1];
}

void CalcAccumulator::Prepare(int val_type, int size) {
    val_type_ = val_type;
    size_ = size;
    buf_.reset();
    if (size > 0)
        buf_ = std::make_unique<unsigned char[]>(static_cast<size_t>(size));
    Reset();
}

void CalcAccumulator::Reset() {
    if (buf_)
        std::memset(buf_.get(), 0, static_cast<size_t>(size_));
    len_ = SQL_NULL_DATA;
    count_ = 0;
    wide_sum_ = 0;
}

int CalcAccumulator::Add(int function, DbValue& src) {
    int type = src.ValType();
    bool null = src.IsNull();
    if (function >= CALC_SUM) {
        bool text = type == SQL_C_CHAR;
        bool known = text || type == SQL_C_LONG || type == SQL_C_DOUBLE || is_date_type(type) ||
                     is_time_type(type) || is_timestamp_type(type);
        if (!known || (text && function <= CALC_AVG))
            return -1;
        RPT_ASSERT(buf_ != nullptr && src.ValSize() == size_);
    }
    if (!null)
        ++count_;
    switch (function) {
    case CALC_NONE:
        return 0;
    case CALC_COUNT:
        RPT_ASSERT(buf_ != nullptr && size_ == 4);
        write_as<SQLINTEGER>(buf_.get(), count_);
        len_ = size_;
        return 0;
    case CALC_SUM:
    case CALC_AVG:
        if (!null && !AddSum(function, src))
            return -1;
        return 0;
    case CALC_MIN:
    case CALC_MAX:
        if (!null)
            AddMinMax(function, src);
        return 0;
    default:
        panic("unknown calculate function", __FILE__, __LINE__);
    }
}

bool CalcAccumulator::AddSum(int function, DbValue& src) {
    int type = src.ValType();
    const void* v = src.Val();
    RPT_ASSERT(v != nullptr);
    bool fits = true;
    if (type == SQL_C_DOUBLE) {
        write_as<SQLDOUBLE>(buf_.get(), read_as<SQLDOUBLE>(buf_.get()) + read_as<SQLDOUBLE>(v));
    } else if (type == SQL_C_LONG) {
        wide_sum_ += read_as<SQLINTEGER>(v);
        fits = wide_sum_ >= INT_MIN && wide_sum_ <= INT_MAX;
        if (fits)
            write_as<SQLINTEGER>(buf_.get(), static_cast<SQLINTEGER>(wide_sum_));
    } else {
        DbSeconds s = 0;
        if (!value_seconds(type, v, &s))
            return false;
        wide_sum_ += s;
        fits = value_set_seconds(type, buf_.get(), wide_sum_);
    }
    // A sum its type cannot hold has no value (NULL) rather than a wrapped one; the 64-bit sum
    // goes on, and AVG, read from it, keeps its value.
    len_ = fits || function == CALC_AVG ? src.ValLen() : SQL_NULL_DATA;
    return true;
}

void CalcAccumulator::AddMinMax(int function, DbValue& src) {
    int type = src.ValType();
    const void* v = src.Val();
    RPT_ASSERT(v != nullptr);
    bool take = len_ == SQL_NULL_DATA;
    if (!take) {
        int c = 0;
        if (type == SQL_C_CHAR)
            c = compare_text(v, buf_.get(), size_);
        else if (type == SQL_C_LONG)
            c = compare(read_as<SQLINTEGER>(v), read_as<SQLINTEGER>(buf_.get()));
        else if (type == SQL_C_DOUBLE)
            c = compare(read_as<SQLDOUBLE>(v), read_as<SQLDOUBLE>(buf_.get()));
        else
            c = compare_date_time(type, v, buf_.get());
        take = function == CALC_MIN ? c < 0 : c > 0;
    }
    if (take) {
        std::memcpy(buf_.get(), v, static_cast<size_t>(size_));
        len_ = src.ValLen();
    }
}

const void* CalcAccumulator::Avg() {
    avg_ = {};
    if (count_ == 0)
        return &avg_;
    if (val_type_ == SQL_C_LONG) {
        // Integer division, the usual SQL answer for an integer column.
        avg_.l = static_cast<SQLINTEGER>(wide_sum_ / count_);
    } else if (val_type_ == SQL_C_DOUBLE) {
        avg_.d = read_as<SQLDOUBLE>(buf_.get()) / count_;
    } else if (value_type_class(val_type_) == ValueClass::DateTime) {
        // The average of values the calendar holds is one it holds too.
        value_set_seconds(val_type_, &avg_, wide_sum_ / count_);
    } else {
        panic("invalid data type", __FILE__, __LINE__);
    }
    return &avg_;
}

} // namespace rpt
