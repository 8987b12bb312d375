// The widest text of the strftime directives of format_date, for measuring without a date.
//
// Threads: each width is computed once per process (thread-safe static initialisation).
#pragma once

// The widest "C" locale text of %a, %A, %b, %B, %c, %p, %x, %X or %Z over fixed days of 1999;
// -1 for any other letter.
int date_format_widest(char letter);
