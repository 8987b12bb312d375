// The engine-wide settings that the host sets through the engine interface and the engine's
// modules read: temporary directory, array separator, record-number column name, default
// qualifier, identifier quote character, client version and the stored connection options.
//
// Threads: process-global and unguarded; one thread at a time uses the engine.
#pragma once

#include <string>

namespace settings {

// Directory of temporary sort files; null for the system default.
const char* tmpdir();
void set_tmpdir(const char* dir);

// Separator between an array item's name and its element number ("__" when none is set).
const char* arraysep();
// Stores an upper-cased copy; null clears it.
void set_arraysep(const char* sep);

// Name of the record-number pseudo column; null until vrex_init.
const char* rowid_name();
// Stores an upper-cased copy of name, or "ROWID" for null.
void set_rowid_name(const char* name);

// The catalog qualifier reported for every table, or null.
const char* default_qual();
// Null or empty clears it; otherwise a copy in which a leading digit and every character other
// than '_', an ASCII letter or a digit becomes '_'.
void set_default_qual(const char* qual);

int sign_ambiguity();
void set_sign_ambiguity(int value);

// The scanner's identifier quote character; '|' unless set.
char quote_char();
// 0 restores '|'.
void set_quote_char(char quote);

// The client's version text, or null.
const char* client_version();
void set_client_version(const char* version);

// The client's stored option list, or null.
const char* stored_conn_options();
void set_stored_conn_options(const char* options);
// Moves the stored option list into *out and clears it; false when none was stored.
bool take_stored_conn_options(std::string* out);

// Frees the directory, separator, record-number name and default qualifier (vrex_exit).
void clear_texts();

} // namespace settings
