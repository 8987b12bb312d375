// The settings file's path and key reads.
#include "driver/base/settings_file.h"

#include <cstdlib>

#include "platform/profile.h"

namespace vrexdrv {

// Reads keys from one settings file, whose path is looked up again on each call, so a changed
// environment variable takes effect at the next read. A variable set to an empty string still
// counts as set.
const char* SettingsFilePath() {
    const char* path = std::getenv("VREXODBC_INI");
    return path ? path : "/etc/vrex/vrexodbc.ini";
}

int SettingString(const char* section, const char* key, const char* default_value, char* buf, int size) {
    return platform_profile_string(section, key, default_value, buf, size, SettingsFilePath());
}

int SettingInt(const char* section, const char* key, int default_value) {
    return platform_profile_int(section, key, default_value, SettingsFilePath());
}

} // namespace vrexdrv
