// Product service names and their ports, for machines whose services database lacks them.

#include "platform/services.h"

#include <cstring>

namespace {

struct ServicePort {
    const char* name;
    int port;
};

constexpr ServicePort kServices[] = {
    {"zelvdb", 8470},
    {"vrexodbc", 8471},
};

} // namespace

int platform_service_port(const char* name) {
    if (name == nullptr)
        return -1;
    for (const auto& s : kServices)
        if (std::strcmp(s.name, name) == 0)
            return s.port;
    return -1;
}
