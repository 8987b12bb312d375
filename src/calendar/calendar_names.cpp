// The longest day and month names: the "C" locale's widths of %A and %B.
#include "calendar/calendar_names.h"

#include "calendar/date_format_widths.h"

int longest_day_name() {
    return c_date_name_widths().A;
}

int longest_month_name() {
    return c_date_name_widths().B;
}
