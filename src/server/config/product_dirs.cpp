// Product directories from the settings store, and the stop when they are missing.
#include "server/config/product_dirs.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/registry.h"

namespace {

constexpr std::size_t kValueSize = 1024;
char g_dir[kValueSize];

} // namespace

int product_registry_value(const char* subkey, const char* name, char* buf, std::size_t size) {
    std::string key = std::string(PRODUCT_REGISTRY_KEY) + "\\" + subkey;
    for (RegistryScope scope : {RegistryScope::User, RegistryScope::Machine}) {
        int n = registry_read(scope, key.c_str(), name, buf, size);
        if (n >= 0 && static_cast<std::size_t>(n) < size)
            return n;
    }
    if (size > 0)
        buf[0] = '\0';
    return -1;
}

const char* product_dir_lookup(const char* which) {
    if (product_registry_value("Directories", which, g_dir, sizeof g_dir) >= 0)
        return g_dir;
    int n = product_registry_value("Directories", "BaseDirectory", g_dir, sizeof g_dir);
    if (n < 0 || static_cast<std::size_t>(n) + 1 + std::strlen(which) >= sizeof g_dir)
        return nullptr;
    std::snprintf(g_dir + n, sizeof g_dir - static_cast<std::size_t>(n), "/%s", which);
    return g_dir;
}

const char* product_etc_dir() {
    const char* dir = product_dir_lookup("etc");
    if (dir == nullptr)
        product_dirs_stop();
    return dir;
}

const char* product_lib_dir() {
    const char* dir = product_dir_lookup("lib");
    if (dir == nullptr)
        product_dirs_stop();
    return dir;
}

void product_dirs_stop() {
    // A store that is there but no file (a device, a FIFO, a folder) is never read: say which.
    for (RegistryScope scope : {RegistryScope::User, RegistryScope::Machine}) {
        std::string path = registry_file(scope);
        struct stat st;
        if (!path.empty() && stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode))
            std::fprintf(stderr, "Settings store '%s' is not a regular file (not read)\n", path.c_str());
    }
    // The original shows a message box (caption "Vrex", information icon); its text follows the
    // line on standard error here.
    std::fputs("Unable to obtain VREX\\Directories\\BaseDirectory\n", stderr);
    std::fputs(
        "Vrex: Unable to obtain VREX\\Directories\\BaseDirectory.\nPlease check Vrex Registry settings.\n",
        stderr);
    std::fflush(stderr);
    std::exit(2);
}
