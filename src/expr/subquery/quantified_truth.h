// The truth of a quantified comparison, x op ANY (values) or x op ALL (values), built up as the
// values arrive, in three-valued logic: a comparison with a NULL on either side is unknown. ANY
// is true when one comparison holds, else unknown when one was unknown, else false; ALL is false
// when one comparison fails, else unknown when one was unknown, else true. So ANY over no values
// is false and ALL true.
//
// Threads: a plain value type; no shared state.
#pragma once

#include <cstdint>

class VAL_ENTRY;

inline constexpr int TRUTH_FALSE = 0;
inline constexpr int TRUTH_TRUE = 1;
inline constexpr int TRUTH_UNKNOWN = -1;

// Whether a three-way comparison result k satisfies cmp_type (1 "<", 2 "<=", 3 "=", 4 "<>",
// 5 ">=", 6 ">"); no other code is satisfied.
bool cmp_holds(int32_t cmp_type, int k);

class QuantifiedTruth {
  public:
    QuantifiedTruth(int32_t cmp_type, bool all) : cmp_type_(cmp_type), all_(all) {}

    // Compares x with v; a status of Compare is returned and nothing recorded.
    int Add(VAL_ENTRY* x, VAL_ENTRY* v);
    // A value known to be NULL.
    void AddNull() { unknown_ = true; }
    // Whether more values cannot change the answer.
    bool Decided() const { return decided_; }
    // TRUTH_TRUE, TRUTH_FALSE or TRUTH_UNKNOWN.
    int Answer() const;

  private:
    int32_t cmp_type_;
    bool all_;
    bool decided_ = false; // ANY met a comparison that holds, ALL one that fails
    bool unknown_ = false;
};
