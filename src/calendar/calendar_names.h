// Lengths of the longest full day and month names, which size the result columns of day and
// month names. Names are those of the "C" locale whatever the process locale is.
//
// Threads: each length is computed once per process (thread-safe static initialisation).
#pragma once

// Characters of the longest full weekday name ("%A").
int longest_day_name();

// Characters of the longest full month name ("%B").
int longest_month_name();
