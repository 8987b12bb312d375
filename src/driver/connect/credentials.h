// The process-wide table of passwords an application registered for a data source and user
// (vrex_setDsnCredentials), consulted at login when the application gave no password. Names and
// users compare without regard to case; passwords are wiped when replaced and when the library
// unloads.
//
// Threads: any; the table has its own lock.
#pragma once

#include <string>

namespace vrexdrv {

// Registers (or replaces) the password; a null or empty DSN or user is ignored, an empty password
// is stored as none.
void vrex_setDsnCredentials(const char* dsn, const char* user, const char* password);
// Copies the registered password into out (wiped by the caller); false when none.
bool vrex_getDsnCredentials(const char* dsn, const char* user, char* out, int size);

} // namespace vrexdrv
