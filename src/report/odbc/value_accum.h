// The accumulator of one CALCULATE aggregate: the value built from the rows (a count, a sum, a
// minimum or maximum, in the binding type of the column aggregated), its NULL indicator and the
// count of non-NULL values. Sums of integers and of date and time seconds are also kept in 64
// bits, so that AVG stays right when the sum no longer fits the column's type.
//
// Threads: single-threaded, like the engine. Avg's pointer stays valid until its next call.
#pragma once

#include <cstdint>

#include "report/odbc/value.h"

namespace rpt {

// Aggregate functions of a rule.
constexpr int CALC_NONE = 0;
constexpr int CALC_COUNT = 1;
constexpr int CALC_SUM = 2;
constexpr int CALC_AVG = 3;
constexpr int CALC_MIN = 4;
constexpr int CALC_MAX = 5;

// "COUNT", "SUM", "AVG", "MIN" or "MAX"; any other code is a broken invariant.
const char* calc_function_name(int function);

class CalcAccumulator {
  public:
    // A zero-filled buffer of size bytes for values of binding type val_type; NULL, count 0.
    void Prepare(int val_type, int size);
    // Nothing accumulated, NULL.
    void Reset();
    // Adds the current value of src by function. 0, or -1
    // when the function cannot take src's type (SUM and AVG of texts, any unknown type).
    int Add(int function, DbValue& src);

    // The accumulated value (COUNT: the count as a 32-bit integer).
    const unsigned char* Buf() const { return buf_.get(); }
    unsigned char* Buf() { return buf_.get(); }
    int Size() const { return size_; }
    int64_t Len() const { return len_; }
    int Count() const { return count_; }
    // AVG: the sum divided by the count in the binding type (integers and date and time seconds
    // truncated); zero when nothing was counted.
    const void* Avg();

  private:
    bool AddSum(int function, DbValue& src);
    void AddMinMax(int function, DbValue& src);

    int val_type_ = 0;
    int size_ = 0;
    ValueBuffer buf_;
    int64_t len_ = SQL_NULL_DATA;
    int count_ = 0;
    int64_t wide_sum_ = 0;
    union {
        SQLINTEGER l;
        SQLDOUBLE d;
        DATE_STRUCT date;
        TIME_STRUCT time;
        TIMESTAMP_STRUCT ts;
    } avg_ = {};
};

} // namespace rpt
