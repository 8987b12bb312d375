// Private driver-manager files.
#include "driver/support/odbc_setup.h"

#include <odbcinst.h>

namespace vrex_test {

OdbcSetup::OdbcSetup(const std::string& settings) {
    const std::string lib = kTestDriverPath;
    dir_.write("odbcinst.ini", std::string("[") + kTestDriverName +
                                   "]\nDescription = VREX test driver\nDriver = " + lib + "\nSetup = " + lib +
                                   "\n");
    dir_.write("odbc.ini", std::string("[") + kTestDsn + "]\nDriver = " + kTestDriverName +
                               "\nServer = 127.0.0.1\nService = 1\n");
    if (!settings.empty())
        dir_.write("vrexodbc.ini", settings);
    env_.set("ODBCSYSINI", dir_.path().c_str());
    env_.set("ODBCINSTINI", "odbcinst.ini");
    env_.set("ODBCINI", dir_.file("odbc.ini").c_str());
    env_.set("VREXODBC_INI", dir_.file("vrexodbc.ini").c_str());
    ForgetCachedKeys();
}

void OdbcSetup::ForgetCachedKeys() {
    // The installer keeps the keys it read for a while, whatever file they came from; a write
    // through it drops them, so the driver and the driver manager read these files afresh.
    SQLWritePrivateProfileString(kTestDsn, "Driver", kTestDriverName, "ODBC.INI");
}

void OdbcSetup::add_dsn(const std::string& name, const std::string& keys) {
    std::string text = read_file(dir_.file("odbc.ini"));
    text += "[" + name + "]\nDriver = " + kTestDriverName + "\n" + keys;
    dir_.write("odbc.ini", text);
    ForgetCachedKeys();
}

} // namespace vrex_test
