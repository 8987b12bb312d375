// The text date and time parser of report values: a date as the SQL engine reads one
// (calendar/calendar_parse.h: "Y-M-D", "M/D/Y", "D.M.Y", "yyyymmdd", day-MON-year; a year of one
// to three digits below 1900 gets 1900 added, one of four digits is that year and outside
// 1900-3000 no date), optionally followed by a blank and "H:M[:S]" or "hhmmss", or a time "H:M[:S]"
// alone. A number beyond its field's range fails rather than wrapping.
//
// Threads: any (no shared state).
#pragma once

#include "report/odbc/value.h"

namespace rpt {

// The seconds of text (a date with its time through the calendar conversion, a time alone as
// seconds since midnight): 0, or -1 when text is not one of the forms or a field is out of
// range.
int parse_date_time_text(const char* text, DbSeconds* out);

} // namespace rpt
