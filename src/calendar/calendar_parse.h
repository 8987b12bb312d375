// Readers of the accepted date and time texts, shared by every conversion from text to a date,
// so that a date text reads the same everywhere.
//
// Dates: YYYYMMDD; year-month-day; day-MON-year (a month name, its first three letters in any
// case, the rest up to the "-" skipped: 15-jan-2024, 15-JANUARY-2024, 15-Jan.-2024);
// month/day/year; day.month.year. Times: HHMMSS aligned to the right, or h:m[:s] with an
// optional fraction of a second that is dropped. Numbers may have leading white space and a "+";
// a number beyond the int range, or a negative one, refuses the text.
//
// Threads: pure functions.
#pragma once

// Reads a date. A text without its year (5-MAR-, 3/5/, 5.3., a YYYYMMDD text of four digits or
// fewer) refuses the text, as one without its day does. A year written with one to three digits
// below 1900 gets 1900 added (99-12-31 is 1999-12-31), and that adjusted year is what *year
// receives; a year below 100 written with more than two digits (0024-03-05) names no year of the
// calendar and refuses the text. A year written with four digits or more is that year: outside
// the database's years (1900-3000) it refuses the text (1066-10-14 is never 2966-10-14). Month
// and day are checked against the calendar (29 February only in leap years). Without end, the
// text must end after the date and white space. With end, text may follow: *end receives the
// first character after the date and its trailing white space, or, when the form is not
// recognised, the place where reading stopped.
bool parse_date(const char* text, int* year, int* month, int* day, const char** end = nullptr);

// Reads a time of day (0:00:00 to 23:59:59); the whole text, trailing white space allowed, must
// be the time.
bool parse_time(const char* text, int* hour, int* minute, int* second);
