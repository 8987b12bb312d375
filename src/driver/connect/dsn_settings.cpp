// ODBC.INI keys and the late filling of a connection's settings.
#include "driver/connect/dsn_settings.h"

#include <strings.h>

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>

#include "driver/base/installer.h"
#include "driver/base/settings_file.h"
#include "driver/base/trace.h"
#include "driver/handles/connection.h"

namespace vrexdrv {

void ReadDsnKey(const char* dsn, const char* key, const char* default_value, char* out, int size) {
    const int n = InstallerGetString(dsn, key, default_value, out, size, "ODBC.INI");
    // A negative count, or one that leaves no room for the terminator, yields the default instead
    // of the text read.
    if (n < 0 || n >= size)
        std::snprintf(out, static_cast<size_t>(size), "%s", default_value);
    out[size - 1] = '\0';
}

const char* GetDefaultProtocol() {
    static std::mutex lock;
    static char protocol[8];
    std::lock_guard<std::mutex> guard(lock);
    // The static buffer starts zeroed, so the first call reads the file. Once it is non-empty it
    // is not written again, which lets callers use the returned pointer after the lock is
    // released.
    if (protocol[0] == '\0')
        SettingString("Config", "Protocol", "A03", protocol, sizeof protocol);
    return protocol;
}

int32_t ParseProtocol(const char* text, const char* prefix) {
    if (strcasecmp(text, "A03") == 0)
        return Connection::kProtocolA03;
    if (strcasecmp(text, "A02") == 0)
        return Connection::kProtocolA02;
    dbg_printf('A', 1, "%sProtocol option '%s' not recognized, using '%s'", prefix, text, "A03");
    return Connection::kProtocolA03;
}

int32_t ParseQuoting(const char* text) {
    // A number too large for the setting stays the largest one, never a negative that the
    // completed string would write back as the code of "-".
    if (std::isdigit(static_cast<unsigned char>(text[0])))
        return static_cast<int32_t>(std::min<long>(std::strtol(text, nullptr, 10), INT32_MAX));
    // The cast keeps codes above 127 positive: byte 0xE9 gives 233, not -23.
    return static_cast<unsigned char>(text[0]);
}

int32_t ParseYesNo(const char* text) {
    return strcasecmp(text, "Yes") == 0 || std::strcmp(text, "1") == 0;
}

// Each setting is read only while it still holds its unset mark (empty, 0, -1 or null), so a value
// set earlier wins over ODBC.INI.
int32_t FillLateSettings(Connection& c) {
    const char* dsn = c.data_source_name.Text();
    char value[80];
    if (c.charset[0] == '\0')
        ReadDsnKey(dsn, "Charset", "ISO8859-1", c.charset, sizeof c.charset);
    if (c.audit[0] == '\0') {
        const char* env = std::getenv("VREX_AUDIT_INFO");
        if (env != nullptr)
            std::snprintf(c.audit, sizeof c.audit, "%s", env);
    }
    // Here 0 is both the unset mark and the default, so a quoting of 0 is looked up again on each
    // call.
    if (c.quoting == 0) {
        ReadDsnKey(dsn, "Quoting", "0", value, 16);
        c.quoting = ParseQuoting(value);
    }
    if (c.bulk_fetch == -1) {
        ReadDsnKey(dsn, "Bulkfetch", "1", value, 16);
        // Text that does not start with a number gives 0.
        c.bulk_fetch = static_cast<int32_t>(std::strtol(value, nullptr, 10));
    }
    if (c.protocol == -1) {
        // The data source's own key comes first, then the driver-wide default; ParseProtocol turns
        // unknown text into A03, so the -1 never remains.
        ReadDsnKey(dsn, "Protocol", GetDefaultProtocol(), value, 8);
        c.protocol = ParseProtocol(value, "ODBC.INI: ");
    }
    if (!c.options) {
        ReadDsnKey(dsn, "Options", "", value, 80);
        if (value[0] != '\0') {
            const size_t n = std::strlen(value) + 1;
            // An allocation failure returns before Encrypt is read; the settings filled so far
            // stay, and a later call resumes with the unset ones.
            c.options.reset(new (std::nothrow) char[n]);
            if (!c.options)
                return c.PostMemoryError(__FILE__, __LINE__);
            std::memcpy(c.options.get(), value, n);
        }
    }
    if (c.encrypt == -1) {
        ReadDsnKey(dsn, "Encrypt", "No", value, 8);
        c.encrypt = ParseYesNo(value);
    }
    return 0;
}

} // namespace vrexdrv
