// A configuration tree (settings-store file naming etc and lib, empty data-source and user files)
// and the session host on it.
#include "driver/support/live_host.h"

#include <sys/stat.h>

#include <utility>

namespace vrex_test {

bool LiveHost::start(const std::vector<std::string>& settings, const std::string& dsn,
                     const std::string& users) {
    const std::string etc = dir_.path() + "/etc";
    if (mkdir(etc.c_str(), 0700) != 0)
        return false;
    const std::string registry =
        "[SOFTWARE\\Brannholt\\VREX\\4.2\\Directories]\netc = " + etc + "\nlib = " + dir_.path() + "/lib\n";
    env_.set("VREX_REGISTRY_USER", dir_.write("registry", registry).c_str());
    env_.set("VREX_REGISTRY_MACHINE", dir_.file("no-machine-registry").c_str());
    for (auto [name, text] : {std::pair{"etc/odbc.dsn", dsn}, std::pair{"etc/odbc.user", users}})
        if (chmod(dir_.write(name, text).c_str(), 0600) != 0)
            return false;
    const std::string config = dir_.write("etc/odbc.cfg", "[config]\n");
    return host_.start(SESSION_HOST_PATH, config, "*0", settings);
}

} // namespace vrex_test
