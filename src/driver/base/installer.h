// The driver's calls into unixODBC's installer library: the data sources' keys in ODBC.INI read
// and written, sections made and removed. The library is not safe for two threads in one call at
// once (concurrent first connects read their data sources together), so the driver makes these
// calls only here, one at a time in the process.
//
// Threads: any; one process-wide lock serialises the calls. None of them calls back into the
// driver, so the lock is never taken twice by one thread.
#pragma once

namespace vrexdrv {

// SQLGetPrivateProfileString: the count of characters written to out (at most size - 1), or the
// installer's negative answer.
int InstallerGetString(const char* section, const char* key, const char* default_value, char* out, int size,
                       const char* file);
// SQLWritePrivateProfileString, SQLWriteDSNToIni and SQLRemoveDSNFromIni: true when done.
bool InstallerWriteString(const char* section, const char* key, const char* value, const char* file);
bool InstallerWriteDsn(const char* dsn, const char* driver);
bool InstallerRemoveDsn(const char* dsn);

} // namespace vrexdrv
