// Fuzz entry of format_strftime. The pattern is a heap copy of exactly its size plus the
// terminator, and every output buffer is exactly as large as asked.
#include "fuzz/report/strftime_fuzz.h"

#include <cstring>
#include <iterator>
#include <memory>

#include "engine/util/xtime.h"
#include "fuzz/fuzz_check.h"
#include "report/format/strftime.h"

namespace {

// The range's ends, the longest names of most locales (a Wednesday in September, a Thursday in
// December), and days whose ISO week belongs to the other year.
constexpr xtime_t kDates[] = {
    XTIME_MIN,   // 1900-01-01 00:00:00
    937999999,   // 1999-09-22 11:33:19
    1451606400,  // 2016-01-01, ISO week 53 of 2015
    1609416000,  // 2020-12-31 12:00:00
    1735516800,  // 2024-12-30, ISO week 1 of 2025
    32535215999, // 3000-12-31 23:59:59
};

// Checks the pattern at tm; returns the measured length.
int check_pattern_at(const char* pattern, const struct tm& tm, int widest) {
    int measured = rpt::format_strftime(nullptr, 0, pattern, &tm);
    if (measured == 0)
        return 0;
    FUZZ_CHECK(widest >= measured);
    size_t size = static_cast<size_t>(measured) + 1;
    std::unique_ptr<char[]> out(new char[size]);
    FUZZ_CHECK(rpt::format_strftime(out.get(), size, pattern, &tm) == measured);
    FUZZ_CHECK(std::strlen(out.get()) == static_cast<size_t>(measured));
    std::unique_ptr<char[]> short_out(new char[size - 1]); // measured > 0: one byte at least
    FUZZ_CHECK(rpt::format_strftime(short_out.get(), size - 1, pattern, &tm) == 0);
    FUZZ_CHECK(short_out[0] == '\0');
    return measured;
}

} // namespace

int fuzz_report_strftime(const uint8_t* data, size_t size) {
    std::unique_ptr<char[]> pattern = fuzz_terminated_copy(data, size);
    int widest = rpt::format_strftime(nullptr, 0, pattern.get(), nullptr);
    int printed = 0;
    for (xtime_t t : kDates) {
        const struct tm tm = *time_to_tm(&t);
        if (check_pattern_at(pattern.get(), tm, widest) > 0)
            ++printed;
    }
    // A column that prints on some days and is empty on others: the dates are all valid.
    FUZZ_CHECK(printed == 0 || printed == static_cast<int>(std::size(kDates)));
    return 0;
}
