// The longest day and month names over the days of one week and the months of 1999.
#include "expr/calendar_names.h"

#include "expr/calendar.h"
#include "expr/strftime_c.h"

int longest_day_name() {
    static const int length = [] {
        xtime_t days[7];
        for (int i = 0; i < 7; ++i)
            make_time(&days[i], 1999, 1, 1 + i, 0, 0, 0);
        return widest_strftime_c("%A", days, 7);
    }();
    return length;
}

int longest_month_name() {
    static const int length = [] {
        xtime_t months[12];
        for (int i = 0; i < 12; ++i)
            make_time(&months[i], 1999, 1 + i, 1, 0, 0, 0);
        return widest_strftime_c("%B", months, 12);
    }();
    return length;
}
