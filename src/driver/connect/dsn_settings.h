// A data source's keys in ODBC.INI (through the ODBC installer) and the driver's default
// protocol from "vrexodbc.ini", with their defaults, limits and how each text becomes a setting.
//
// Threads: any; GetDefaultProtocol keeps its one process-wide value under its own lock.
#pragma once

#include <cstdint>

namespace vrexdrv {

class Connection;

// The key of the data source's section cut to size - 1 characters, or default_value.
void ReadDsnKey(const char* dsn, const char* key, const char* default_value, char* out, int size);
// [Config] Protocol of "vrexodbc.ini" (at most 7 characters), default "A03"; read once per
// process, again while the value read is empty.
const char* GetDefaultProtocol();
// "A03" 30, "A02" 7 (any case); anything else 30 with the trace line, whose prefix names where
// the text came from ("ODBC.INI: " or "").
int32_t ParseProtocol(const char* text, const char* prefix);
// A leading digit: the decimal number; otherwise the first character's code (empty: 0).
int32_t ParseQuoting(const char* text);
// "Yes"/"1" 1, else 0.
int32_t ParseYesNo(const char* text);

// Fills at session opening what is still empty (late limits: Quoting and Bulkfetch 15, Protocol
// 7, Options 79 characters): character set, audit text (VREX_AUDIT_INFO), quoting, bulk fetch,
// protocol, options and the Encrypt demand. 0, or -1 with HY001 queued.
int32_t FillLateSettings(Connection& c);

} // namespace vrexdrv
