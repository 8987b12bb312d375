// Settings store: parsing the key files and rewriting them through a temporary file.
#include "platform/registry.h"

#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/text_file.h"

namespace {

bool is_blank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f';
}

std::string trim(const std::string& s) {
    std::size_t b = 0, e = s.size();
    while (b < e && is_blank(s[b]))
        ++b;
    while (e > b && is_blank(s[e - 1]))
        --e;
    return s.substr(b, e - b);
}

bool same_nocase(const std::string& a, const char* b) {
    return strcasecmp(a.c_str(), b) == 0;
}

// One line of a key file, classified.
struct Line {
    enum Kind { Other, Header, Entry } kind = Other;
    std::string text;  // the line as read, without its line feed
    std::string key;   // Header: the key path
    std::string name;  // Entry: the value's name
    std::string value; // Entry: the value
};

Line classify(const std::string& text) {
    Line l;
    l.text = text;
    if (text.empty() || text[0] == '#' || text[0] == ';')
        return l;
    std::string t = trim(text);
    if (t.size() >= 2 && t.front() == '[' && t.back() == ']') {
        l.kind = Line::Header;
        l.key = trim(t.substr(1, t.size() - 2));
        return l;
    }
    std::size_t eq = text.find('=');
    if (eq != std::string::npos) {
        l.kind = Line::Entry;
        l.name = trim(text.substr(0, eq));
        l.value = trim(text.substr(eq + 1));
    }
    return l;
}

// Lines of the file; false when it cannot be opened (errno says why).
bool load(const std::string& path, std::vector<Line>& lines) {
    // Only a regular file is read: a device such as /dev/zero would never end, a FIFO may never
    // deliver (EINVAL for both).
    struct stat st;
    if (stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
        errno = EINVAL;
        return false;
    }
    errno = 0;
    const bool opened = platform_read_lines(path.c_str(), [&lines](const std::string& text) {
        lines.push_back(classify(text));
        return true;
    });
    if (!opened && errno == 0)
        errno = ENOENT;
    return opened;
}

// Index of the entry name under key, or -1; header receives the key's header index (-1: none).
long find_entry(const std::vector<Line>& lines, const char* key, const char* name, long& header) {
    header = -1;
    bool inside = false;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const Line& l = lines[i];
        if (l.kind == Line::Header) {
            inside = same_nocase(l.key, key);
            if (inside && header < 0)
                header = static_cast<long>(i);
        } else if (inside && l.kind == Line::Entry && same_nocase(l.name, name)) {
            return static_cast<long>(i);
        }
    }
    return -1;
}

bool has_any(const char* s, const char* chars) {
    return std::strpbrk(s, chars) != nullptr;
}

bool storable(const char* key, const char* name, const char* value) {
    if (key == nullptr || name == nullptr || value == nullptr)
        return false;
    std::string n = trim(name);
    if (n.empty() || n[0] == '#' || n[0] == ';' || n[0] == '[')
        return false;
    return !has_any(key, "\n]") && !has_any(name, "\n=") && !has_any(value, "\n");
}

// Creates the folder that holds path when it is missing (one level; private in the user scope).
void make_parent(const std::string& path, RegistryScope scope) {
    std::size_t slash = path.rfind('/');
    if (slash == std::string::npos || slash == 0)
        return;
    std::string dir = path.substr(0, slash);
    mkdir(dir.c_str(), scope == RegistryScope::Machine ? 0755 : 0700);
}

// The mode a rewritten file keeps: the old file's, or for a new one private in the user scope and
// readable by every user in the machine scope, whose directories a service's own user must read
// after an administrator saved its command line.
mode_t file_mode(const std::string& path, RegistryScope scope) {
    struct stat st = {};
    if (::stat(path.c_str(), &st) == 0)
        return st.st_mode & 07777;
    return scope == RegistryScope::Machine ? 0644 : 0600;
}

// Writes the lines to a temporary file next to path and renames it into place.
int store(const std::string& path, RegistryScope scope, const std::vector<Line>& lines) {
    make_parent(path, scope);
    mode_t mode = file_mode(path, scope);
    std::string tmp = path + ".XXXXXX";
    std::vector<char> tmpl(tmp.begin(), tmp.end());
    tmpl.push_back('\0');
    int fd = mkstemp(tmpl.data());
    if (fd < 0)
        return -1;
    if (::fchmod(fd, mode) != 0) {
        int err = errno;
        ::close(fd);
        ::unlink(tmpl.data());
        errno = err;
        return -1;
    }
    std::string text;
    for (const Line& l : lines)
        text += l.text + "\n";
    const char* p = text.data();
    std::size_t left = text.size();
    while (left > 0) {
        ssize_t n = ::write(fd, p, left);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            int err = errno != 0 ? errno : EIO;
            ::close(fd);
            ::unlink(tmpl.data());
            errno = err;
            return -1;
        }
        p += n;
        left -= static_cast<std::size_t>(n);
    }
    if (::fsync(fd) != 0 || ::close(fd) != 0 || std::rename(tmpl.data(), path.c_str()) != 0) {
        int err = errno;
        ::unlink(tmpl.data());
        errno = err;
        return -1;
    }
    return 0;
}

} // namespace

std::string registry_file(RegistryScope scope) {
    if (scope == RegistryScope::Machine) {
        const char* env = std::getenv("VREX_REGISTRY_MACHINE");
        return (env != nullptr && env[0] != '\0') ? env : "/etc/vrex/registry";
    }
    const char* env = std::getenv("VREX_REGISTRY_USER");
    if (env != nullptr && env[0] != '\0')
        return env;
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    if (xdg != nullptr && xdg[0] == '/')
        return std::string(xdg) + "/vrex/registry";
    const char* home = std::getenv("HOME");
    if (home != nullptr && home[0] == '/')
        return std::string(home) + "/.config/vrex/registry";
    return "";
}

int registry_read(RegistryScope scope, const char* key, const char* name, char* buf, std::size_t size) {
    if (key == nullptr || name == nullptr)
        return -1;
    std::string path = registry_file(scope);
    std::vector<Line> lines;
    if (path.empty() || !load(path, lines))
        return -1;
    long header;
    long at = find_entry(lines, key, name, header);
    if (at < 0)
        return -1;
    const std::string& v = lines[static_cast<std::size_t>(at)].value;
    if (buf != nullptr && size > 0) {
        std::size_t n = v.size() < size - 1 ? v.size() : size - 1;
        std::memcpy(buf, v.data(), n);
        buf[n] = '\0';
    }
    return static_cast<int>(v.size());
}

int registry_write(RegistryScope scope, const char* key, const char* name, const char* value) {
    if (!storable(key, name, value)) {
        errno = EINVAL;
        return -1;
    }
    std::string path = registry_file(scope);
    if (path.empty()) {
        errno = ENOENT;
        return -1;
    }
    std::vector<Line> lines;
    errno = 0;
    if (!load(path, lines) && errno != ENOENT)
        return -1;
    Line entry = classify(trim(name) + " = " + trim(value));
    long header;
    long at = find_entry(lines, key, name, header);
    if (at >= 0) {
        lines[static_cast<std::size_t>(at)] = entry;
    } else if (header >= 0) {
        lines.insert(lines.begin() + header + 1, entry);
    } else {
        if (!lines.empty() && !trim(lines.back().text).empty())
            lines.push_back(classify(""));
        lines.push_back(classify("[" + trim(key) + "]"));
        lines.push_back(entry);
    }
    return store(path, scope, lines);
}

int registry_delete(RegistryScope scope, const char* key, const char* name) {
    if (key == nullptr || name == nullptr) {
        errno = EINVAL;
        return -1;
    }
    std::string path = registry_file(scope);
    std::vector<Line> lines;
    errno = 0;
    if (path.empty() || !load(path, lines))
        return errno == ENOENT || path.empty() ? 1 : -1;
    long header;
    long at = find_entry(lines, key, name, header);
    if (at < 0)
        return 1;
    lines.erase(lines.begin() + at);
    return store(path, scope, lines);
}
