// Connection options: the keywords a data source or a client names to choose the ODBC 2 or 3
// forms of dates, catalog names and statistics filters, kept as bits in conn_flags.
//
// Threads: process-global and unguarded; one thread at a time uses the engine.
#pragma once

// Applies one comma-separated option list (null does nothing): each known keyword, matched
// without regard to case and surrounding blanks, sets or resets its bits; an unknown one (or one
// the client's version is too old for) is traced and ignored.
void apply_conn_options(const char* options);
