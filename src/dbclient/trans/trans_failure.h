// A saved copy of the library's failure record (and optionally a status array), so a loop that
// goes on after a failure can still report the failure that came first.
//
// Threads: one thread uses the library.
#pragma once

#include <cstdint>

class IdbTxFailure {
  public:
    // Saves the current failure record.
    void save();
    // Saves the failure record and status array, unless a failure is saved already; rc is what
    // the call that failed returns.
    void keep_first(int rc, const int32_t* status);
    bool saved() const { return saved_; }
    int rc() const { return rc_; }
    // Puts the saved failure record back (and the saved status array into status, when given).
    void restore(int32_t* status = nullptr) const;

  private:
    bool saved_ = false;
    bool has_status_ = false;
    int rc_ = 0;
    int32_t status_[10] = {};
    int32_t last_status_ = 0, last_subcode_ = 0;
    const char* module_ = "";
    int line_ = 0;
};
