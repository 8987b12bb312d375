// Client identity values from the process, the thread and the user database.
#include "driver/connect/client_identity.h"

#include <pwd.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

namespace vrexdrv {

void client_process_id(char* out, size_t size) {
    std::snprintf(out, size, "%d", static_cast<int>(getpid()));
}

void client_process_name(char* out, size_t size) {
    out[0] = '\0';
    std::FILE* f = std::fopen("/proc/self/cmdline", "rb");
    if (f == nullptr)
        return;
    // The first word ends at its NUL; only it is read.
    char first[501];
    const size_t n = std::fread(first, 1, sizeof first - 1, f);
    std::fclose(f);
    first[n] = '\0';
    std::snprintf(out, size, "%s", first);
}

void client_thread_id(char* out, size_t size) {
    const long id = syscall(SYS_gettid);
    if (id == 0)
        out[0] = '\0';
    else
        std::snprintf(out, size, "%u", static_cast<unsigned>(id));
}

void client_user_id(char* out, size_t) {
    out[0] = '\0';
}

void client_user_name(char* out, size_t size) {
    out[0] = '\0';
    passwd entry{};
    passwd* found = nullptr;
    char area[1024];
    if (getpwuid_r(geteuid(), &entry, area, sizeof area, &found) == 0 && found != nullptr)
        std::snprintf(out, size, "%s", found->pw_name);
}

} // namespace vrexdrv
