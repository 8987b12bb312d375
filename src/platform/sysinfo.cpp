// User and host names of the running process.

#include "platform/sysinfo.h"

#include <pwd.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

namespace {

// Copies the whole text or nothing: 3 characters need size 4 for the NUL; at size 3 buf becomes
// empty and the result is -1.
int copy_out(char* buf, std::size_t size, const char* text) {
    std::size_t n = std::strlen(text);
    if (n + 1 > size) {
        if (size > 0)
            buf[0] = '\0';
        return -1;
    }
    std::memcpy(buf, text, n + 1);
    return 0;
}

} // namespace

int platform_user_name(char* buf, std::size_t size) {
    if (buf == nullptr)
        return -1;
    long hint = sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> area(hint > 0 ? static_cast<std::size_t>(hint) : 1024);
    passwd pw{};
    passwd* result = nullptr;
    for (;;) {
        int rc = getpwuid_r(geteuid(), &pw, area.data(), area.size(), &result);
        // ERANGE means area is too small for the entry's strings; it doubles, 1024 to 2048 and so
        // on, until at 1 MiB ERANGE counts as failure.
        if (rc == ERANGE && area.size() < (1u << 20)) {
            area.resize(area.size() * 2);
            continue;
        }
        // An unknown user id gives rc 0 with a null result, so rc alone is not enough.
        if (rc != 0 || result == nullptr || pw.pw_name == nullptr) {
            if (size > 0)
                buf[0] = '\0';
            return -1;
        }
        return copy_out(buf, size, pw.pw_name);
    }
}

int platform_host_name(char* buf, std::size_t size) {
    if (buf == nullptr)
        return -1;
    char name[256];
    if (gethostname(name, sizeof name) != 0) {
        if (size > 0)
            buf[0] = '\0';
        return -1;
    }
    // A name cut by gethostname may lack its NUL.
    name[sizeof name - 1] = '\0';
    return copy_out(buf, size, name);
}
