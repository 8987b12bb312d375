// Unit files and manager notifications (see service_unit.h).
#include "platform/service_unit.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

std::string unit_path(const char* name) {
    return platform_unit_dir() + "/" + name + ".service";
}

// A value inside double quotes in a unit file: the manager undoes C-style escapes there, expands
// '%' specifiers and '$' variables, so each of those is escaped.
std::string quoted(const char* text) {
    std::string out = "\"";
    for (const char* p = text; *p != '\0'; ++p) {
        switch (*p) {
        case '"':
        case '\\':
            out += '\\';
            out += *p;
            break;
        case '%':
            out += "%%";
            break;
        case '$':
            out += "$$";
            break;
        default:
            out += *p;
        }
    }
    return out + "\"";
}

// A text of at least one character, each a letter, a digit or one of extra.
bool word_of(const char* text, const char* extra) {
    if (*text == '\0')
        return false;
    for (const char* p = text; *p != '\0'; ++p) {
        char c = *p;
        bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                  std::strchr(extra, c) != nullptr;
        if (!ok)
            return false;
    }
    return true;
}

bool one_line(const char* text) {
    return std::strpbrk(text, "\r\n") == nullptr;
}

int write_all(int fd, const std::string& text) {
    size_t done = 0;
    while (done < text.size()) {
        ssize_t n = write(fd, text.data() + done, text.size() - done);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return -1;
        }
        done += static_cast<size_t>(n);
    }
    return 0;
}

} // namespace

std::string platform_unit_dir() {
    const char* dir = std::getenv("VREX_SYSTEMD_DIR");
    return dir != nullptr && *dir != '\0' ? dir : "/etc/systemd/system";
}

bool platform_unit_name_valid(const char* name) {
    return name != nullptr && *name != '.' && std::strlen(name) <= 79 && word_of(name, "_-.:@");
}

bool platform_unit_user_valid(const char* user) {
    return user != nullptr && *user != '-' && std::strlen(user) <= 32 && word_of(user, "_-.");
}

int platform_unit_write(const char* name, const char* description, const char* program, const char* env_name,
                        const char* user) {
    if (!platform_unit_name_valid(name) || !platform_unit_user_valid(user) || description == nullptr ||
        program == nullptr || env_name == nullptr || !one_line(description) || !one_line(program) ||
        !one_line(env_name)) {
        errno = EINVAL;
        return -1;
    }
    // After the network is up (the listener binds its services then), restarted when it fails,
    // and stopped by signalling the listener alone: its client handlers end with it on their own.
    std::string text =
        "[Unit]\nDescription=" + std::string(description) +
        "\nAfter=network-online.target\nWants=network-online.target\n\n[Service]\nType=notify\n"
        "ExecStart=" +
        quoted(program) + "\nEnvironment=" + quoted((std::string(env_name) + "=" + name).c_str()) +
        "\nUser=" + user + "\nRestart=on-failure\nKillMode=mixed\n\n[Install]\nWantedBy=multi-user.target\n";
    std::string path = unit_path(name);
    std::string tmp = path + ".tmp";
    int fd = open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        return -1;
    // The mode must not depend on the umask of whoever installs.
    if (fchmod(fd, 0644) != 0 || write_all(fd, text) != 0 || fsync(fd) != 0) {
        int err = errno;
        close(fd);
        unlink(tmp.c_str());
        errno = err;
        return -1;
    }
    close(fd);
    bool existed = access(path.c_str(), F_OK) == 0;
    if (rename(tmp.c_str(), path.c_str()) != 0) {
        int err = errno;
        unlink(tmp.c_str());
        errno = err;
        return -1;
    }
    return existed ? 1 : 0;
}

int platform_unit_remove(const char* name) {
    if (!platform_unit_name_valid(name)) {
        errno = EINVAL;
        return -1;
    }
    if (unlink(unit_path(name).c_str()) == 0)
        return 0;
    return errno == ENOENT ? 1 : -1;
}

int platform_notify(const char* state) {
    const char* socket_name = std::getenv("NOTIFY_SOCKET");
    if (socket_name == nullptr || *socket_name == '\0')
        return 1;
    if (state == nullptr) {
        errno = EINVAL;
        return -1;
    }
    struct sockaddr_un addr = {};
    addr.sun_family = AF_UNIX;
    size_t len = std::strlen(socket_name);
    if (len >= sizeof addr.sun_path || (socket_name[0] != '/' && socket_name[0] != '@')) {
        errno = EINVAL;
        return -1;
    }
    std::memcpy(addr.sun_path, socket_name, len);
    // '@' names a socket in the abstract namespace: a leading NUL byte.
    if (socket_name[0] == '@')
        addr.sun_path[0] = '\0';
    socklen_t addr_len = static_cast<socklen_t>(offsetof(struct sockaddr_un, sun_path) + len);
    int fd = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    ssize_t n = sendto(fd, state, std::strlen(state), MSG_NOSIGNAL, reinterpret_cast<struct sockaddr*>(&addr),
                       addr_len);
    int err = errno;
    close(fd);
    if (n < 0) {
        errno = err;
        return -1;
    }
    return 0;
}
