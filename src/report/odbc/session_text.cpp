// The texts of the session's connections, without the driver.

#include "report/odbc/session_text.h"

#include <algorithm>
#include <cctype>

namespace rpt {
namespace {

// One item of a connection string: [begin, end) of the whole item, key_end the position of its
// '=' (npos when it has none).
struct ConnItem {
    std::size_t begin;
    std::size_t end;
    std::size_t key_end;
};

// The item that starts at pos. A value that begins with '{' runs to the next '}', so separators
// and '=' inside it belong to the value; an unclosed brace runs to the end.
ConnItem item_at(std::string_view conn, std::size_t pos) {
    ConnItem item{pos, conn.size(), std::string_view::npos};
    std::size_t i = pos;
    while (i < conn.size() && conn[i] != ';' && conn[i] != '=')
        ++i;
    if (i < conn.size() && conn[i] == '=') {
        item.key_end = i;
        ++i;
        if (i < conn.size() && conn[i] == '{') {
            std::size_t close = conn.find('}', i + 1);
            i = close == std::string_view::npos ? conn.size() : close + 1;
        }
        while (i < conn.size() && conn[i] != ';')
            ++i;
    }
    item.end = i;
    return item;
}

// Every byte counts: a NUL inside a key is no end of it (strncasecmp would stop there).
bool same_key(std::string_view a, std::string_view b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
    });
}

bool holds_any(std::string_view value, std::string_view chars) {
    return value.find_first_of(chars) != std::string_view::npos;
}

// True when every ';' of an option lies inside a '{' closed by a later '}'.
bool option_ok(std::string_view value) {
    std::size_t i = 0;
    while (i < value.size()) {
        if (value[i] == ';')
            return false;
        if (value[i] == '{') {
            std::size_t close = value.find('}', i + 1);
            if (close == std::string_view::npos)
                return !holds_any(value.substr(i), ";");
            i = close;
        }
        ++i;
    }
    return true;
}

} // namespace

ServerSetting split_server_setting(std::string_view value) {
    ServerSetting out;
    std::size_t host_end = std::string_view::npos;
    if (!value.empty() && value[0] == '[') {
        std::size_t close = value.find(']', 1);
        if (close != std::string_view::npos)
            host_end = close + 1;
    }
    if (host_end == std::string_view::npos)
        host_end = std::min(value.find(':'), value.size());
    if (host_end > 0) {
        out.has_host = true;
        out.host = value.substr(0, host_end);
    }
    if (host_end + 1 < value.size() && value[host_end] == ':') {
        out.has_service = true;
        out.service = value.substr(host_end + 1);
    }
    return out;
}

std::string_view db_host_part(std::string_view db_name) {
    std::size_t slash = db_name.find('/');
    if (slash == std::string_view::npos || slash == 0)
        return {};
    std::string_view before = db_name.substr(0, slash);
    if (before[0] == '[') {
        std::size_t close = before.find(']', 1);
        if (close != std::string_view::npos)
            return before.substr(0, close + 1);
    }
    return before.substr(0, std::min(before.find(':'), before.size()));
}

bool conn_has_key(std::string_view conn, std::string_view key) {
    std::size_t pos = 0;
    while (pos < conn.size()) {
        ConnItem item = item_at(conn, pos);
        if (item.key_end != std::string_view::npos &&
            same_key(conn.substr(item.begin, item.key_end - item.begin), key))
            return true;
        pos = item.end + 1;
    }
    return false;
}

bool conn_arg_ok(ConnArgKind kind, std::string_view value) {
    switch (kind) {
    case ConnArgKind::DbSpecValue:
        return !holds_any(value, "]}");
    case ConnArgKind::DbName: {
        std::string_view host = db_host_part(value);
        if (!conn_arg_ok(ConnArgKind::HostPart, host))
            return false;
        std::string_view rest = value;
        if (!host.empty() && host.front() == '[' && host.back() == ']') {
            if (holds_any(host.substr(1, host.size() - 2), "]}"))
                return false;
            rest = value.substr(host.size());
        }
        return !holds_any(rest, "]}");
    }
    case ConnArgKind::HostPart:
        return !holds_any(value, ";={}");
    case ConnArgKind::DsnName:
        return !holds_any(value, ";{}");
    case ConnArgKind::Option:
        return option_ok(value);
    }
    return false;
}

std::string conn_for_trace(std::string_view spec) {
    std::string out;
    std::size_t pos = 0;
    while (pos < spec.size()) {
        ConnItem item = item_at(spec, pos);
        bool secret = false;
        if (item.key_end != std::string_view::npos) {
            std::string_view key = spec.substr(item.begin, item.key_end - item.begin);
            secret = same_key(key, "PWD") || same_key(key, "Password") || same_key(key, "DbSpec");
        }
        if (!secret) {
            out.append(spec.substr(item.begin, item.end - item.begin));
            if (item.end < spec.size())
                out += ';';
        }
        pos = item.end + 1;
    }
    return out;
}

} // namespace rpt
