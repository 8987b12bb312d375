// The driver's own settings file "vrexodbc.ini": where it is, and its keys read as the
// private-profile functions read them. A missing or unreadable file gives every key its default.
//
// Threads: any thread (the profile reads lock the ini reader themselves).
#pragma once

namespace vrexdrv {

// $VREXODBC_INI when set, else /etc/vrex/vrexodbc.ini.
const char* SettingsFilePath();

// platform_profile_string and platform_profile_int on the settings file.
int SettingString(const char* section, const char* key, const char* default_value, char* buf, int size);
int SettingInt(const char* section, const char* key, int default_value);

} // namespace vrexdrv
