// The longest day and month names over the days of one week and the months of 1999.
#include "expr/calendar_names.h"

#include "expr/strftime_c.h"

int longest_day_name() {
    static const int length = widest_over_week_1999("%A");
    return length;
}

int longest_month_name() {
    static const int length = widest_over_months_1999("%B");
    return length;
}
