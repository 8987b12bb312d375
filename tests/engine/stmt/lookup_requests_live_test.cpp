// A prepared single-row lookup through the engine interface against the stand-in server: after
// the first run, which also makes the statement's scan context, every run costs the database
// server exactly one request (the key scan whose reply holds the record and the end of the scan),
// whether the key is there or not; and the date item of the record reads back field for field
// across leap years, century rules and the ends of the calendar.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/stmt/scan_capture_live.h"

namespace image_test {
namespace {

// The dates stored in records 1 to N (key = record position), as the engine must give them back.
const char* const kDates[] = {
    "1900-01-01", "1900-02-28", "1900-03-01", "1969-12-31", "1970-01-01", "1972-01-01",
    "1972-02-29", "1999-12-31", "2000-02-29", "2000-03-01", "2038-01-19", "2038-01-20",
    "2100-02-28", "2100-03-01", "2400-02-29", "2999-12-31", "3000-12-31",
};
constexpr int kDateCount = sizeof kDates / sizeof kDates[0];

class LookupRequestsLive : public ScanCaptureLive {
  protected:
    void SetUp() override {
        ScanCaptureLive::SetUp();
        std::string data;
        for (int k = 1; k <= kDateCount; ++k)
            data += std::to_string(k) + "|" + std::to_string(k * 10) + "|" + kDates[k - 1] + "\n";
        OpenGenerated("LOOK",
                      "item K I2\nitem V I2\nitem D I2 date\n"
                      "set ITEMS manual\n  items K V D\n  key K\n",
                      {{"ITEMS.data", data}});
    }

    // The frames the server received since the last call.
    size_t NewFrames() {
        const size_t all = server_.captured().size();
        const size_t fresh = all - frames_seen_;
        frames_seen_ = all;
        return fresh;
    }

    size_t frames_seen_ = 0;
};

TEST_F(LookupRequestsLive, EachLookupIsOneRequestAndItsDateReadsBack) {
    NewFrames();
    for (int k = 1; k <= kDateCount; ++k) {
        SCOPED_TRACE(kDates[k - 1]);
        EXPECT_EQ(Run("SELECT K, V, D FROM ITEMS WHERE K = ?", {k}),
                  RowList{std::to_string(k) + "|" + std::to_string(k * 10) + "|" + kDates[k - 1]});
        EXPECT_EQ(NewFrames(), k == 1 ? 2u : 1u);
    }
    // A key that is not there: one request, no row.
    EXPECT_EQ(Run("SELECT K, V, D FROM ITEMS WHERE K = ?", {kDateCount + 1}), RowList{});
    EXPECT_EQ(NewFrames(), 1u);
    Drop();
}

} // namespace
} // namespace image_test
