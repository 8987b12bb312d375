// The texts of the session's connections, without the driver: the VREX_SERVER setting, the host
// part of a database name, the key finder of connection strings, the checks of connection
// arguments and the traced form of a CONNECT TO connection text.
//
// Threads: pure functions, callable from any thread.
#pragma once

#include <string>
#include <string_view>

namespace rpt {

// VREX_SERVER as host and service: a value beginning with '[' and holding a ']' after it has the
// bracketed host (brackets kept); otherwise the host ends at the first ':' or at the end. The
// service is the text after the ':' that follows the host. Empty parts are not given.
struct ServerSetting {
    bool has_host = false;
    std::string host;
    bool has_service = false;
    std::string service;
};
ServerSetting split_server_setting(std::string_view value);

// The host part of a database name ("host/db", "host:service/db", "[v6]:service/db"): the text
// before the first '/', cut at a ':' before it, or up to and including the ']' of a leading
// bracketed host. Empty when the name has no '/' or begins with it.
std::string_view db_host_part(std::string_view db_name);

// True when a connection string has an item with this key: items are separated by ';', an item's
// key is its text before its first '=', compared by whole length in any letter case. A value in
// braces is one value, whatever it holds (a ';' or "Server=" inside a password is no item).
bool conn_has_key(std::string_view conn, std::string_view key);

// The kinds of connection arguments and the characters each refuses, since they would end its item
// early in the string the driver or the server reads:
//  DbSpecValue  login, password, alias: ']' (the server cuts a DbSpec part there) and '}' (the
//               driver ends a braced value there);
//  DbName       a database name: as DbSpecValue, except the ']' that closes a leading bracketed
//               host; its host part is also checked as HostPart;
//  HostPart     the host part of a database name: ';', '=', '{', '}';
//  DsnName      the data-source name of CONNECT TO: ';', '{', '}';
//  Option       one option of CONNECT TO: ';' outside braces (a '{' closed by a later '}').
enum class ConnArgKind { DbSpecValue, DbName, HostPart, DsnName, Option };
bool conn_arg_ok(ConnArgKind kind, std::string_view value);

// A connection text as traced: every item holding a secret (PWD, Password, DbSpec; any case) left out.
std::string conn_for_trace(std::string_view spec);

} // namespace rpt
