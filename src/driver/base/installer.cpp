// The installer calls, each under the one lock.
#include "driver/base/installer.h"

#include <odbcinst.h>

#include <mutex>

namespace vrexdrv {

namespace {

// Forwards four data-source operations to the ODBC installer library, each holding the same mutex
// until its library call has returned. The mutex is a function-local static, constructed on first
// use, so a call made during another file's static initialisation still finds it ready.
std::mutex& InstallerLock() {
    static std::mutex lock;
    return lock;
}

} // namespace

int InstallerGetString(const char* section, const char* key, const char* default_value, char* out, int size,
                       const char* file) {
    std::lock_guard<std::mutex> guard(InstallerLock());
    return SQLGetPrivateProfileString(section, key, default_value, out, size, file);
}

bool InstallerWriteString(const char* section, const char* key, const char* value, const char* file) {
    std::lock_guard<std::mutex> guard(InstallerLock());
    // The installer answers with an integer BOOL, hence the comparison.
    return SQLWritePrivateProfileString(section, key, value, file) != 0;
}

bool InstallerWriteDsn(const char* dsn, const char* driver) {
    std::lock_guard<std::mutex> guard(InstallerLock());
    return SQLWriteDSNToIni(dsn, driver) != 0;
}

bool InstallerRemoveDsn(const char* dsn) {
    std::lock_guard<std::mutex> guard(InstallerLock());
    return SQLRemoveDSNFromIni(dsn) != 0;
}

} // namespace vrexdrv
